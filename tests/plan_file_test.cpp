// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "files/plan_file.hpp"
#include "image/text_values.hpp"
#include "file_test_support.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

// A data line in the layout of the report.
std::string Line(int memory, const std::string& tx, const std::string& rx, const std::string& rc,
                 const std::string& tune) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%4d  %10s%10s %7s   %10s\n", memory, tx.c_str(), rx.c_str(), rc.c_str(),
                  tune.c_str());
    return buf;
}

std::string FullPlan(const std::string& line_end = "\n") {
    std::string text = " File = radio.bin" + line_end + line_end +
                       " Memory   TX Freq   RX Freq   RC Code   Tuneup Freq" + line_end +
                       " ______   _______   _______   _______   ___________" + line_end;
    for (int i = 0; i < 8; ++i) {
        std::string line = Line(i, FrequencyText(28.0 + 0.25 * i), FrequencyText(29.0 + 0.125 * i),
                                RcCodeText(static_cast<std::int16_t>(1 + 4 * i)), FrequencyText(28.1 + 0.2 * i));
        line.pop_back();
        text += line + line_end;
    }
    return text;
}

TEST(ParsePlanText, ReportLayoutWithAnyLineEnd) {
    for (const std::string& end : {std::string("\n"), std::string("\r\n"), std::string("\r")}) {
        PlanFile plan;
        std::string error;
        ASSERT_EQ(ParsePlanText(FullPlan(end), plan, error), 1) << error;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(plan.plan.memory[i].tx, DecimalValue(FrequencyText(28.0 + 0.25 * i)));
            EXPECT_EQ(plan.plan.memory[i].rx, DecimalValue(FrequencyText(29.0 + 0.125 * i)));
            EXPECT_EQ(plan.plan.memory[i].rc, 1 + 4 * i);
            EXPECT_EQ(plan.plan.tuneup[i].tx, DecimalValue(FrequencyText(28.1 + 0.2 * i)));
            EXPECT_EQ(plan.plan.tuneup[i].rx, plan.plan.tuneup[i].tx);
            EXPECT_EQ(plan.plan.tuneup[i].rc, 0);
            EXPECT_EQ(plan.lines[i], static_cast<std::size_t>(5 + i));
        }
    }
}

TEST(ParsePlanText, LinesInAnyOrderWithoutHeadings) {
    std::string text;
    for (int i = 7; i >= 0; --i) text += Line(i, "29", "28.5", "3", "29.1");
    PlanFile plan;
    std::string error;
    ASSERT_EQ(ParsePlanText(text, plan, error), 1) << error;
    EXPECT_EQ(plan.plan.memory[0].rx, 28.5);
    EXPECT_EQ(plan.lines[0], 8u);
}

// An editor that saves UTF-8 with a byte-order mark puts it before the first
// field; unskipped it would turn memory 0's line into a heading.
TEST(ParsePlanText, ByteOrderMarkIsSkipped) {
    std::string text = kBom;
    for (int i = 0; i < 8; ++i) text += std::to_string(i) + " 28.5 29 3 29.1\n";
    PlanFile plan;
    std::string error;
    ASSERT_EQ(ParsePlanText(text, plan, error), 1) << error;
    EXPECT_EQ(plan.plan.memory[0].tx, 28.5);
    EXPECT_EQ(plan.lines[0], 1u);
}

TEST(ParsePlanText, HeadingsMayHoldAnyBytes) {
    std::string text = std::string("\0\xff\xfe heading\n", 12) + "\x1b[2J title\n";
    for (int i = 0; i < 8; ++i) text += Line(i, "29", "29", "1", "29");
    PlanFile plan;
    std::string error;
    ASSERT_EQ(ParsePlanText(text, plan, error), 1) << error;
    EXPECT_EQ(plan.lines[0], 3u);
}

struct BadPlanCase {
    const char* name;
    std::string text;
    std::string message;  // what the error must say
};

TEST(ParsePlanText, MalformedPlansNameTheLine) {
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += Line(i, "29", "29", "1", "29");
    const BadPlanCase cases[] = {
        {"memory number out of range", seven + Line(9, "29", "29", "1", "29"),
         "line 8: memory number '9' is not one of 0 to 7"},
        {"memory number with decimals", seven + "7.0 29 29 1 29\n", "line 8: memory number '7.0'"},
        {"negative memory number", seven + "-1 29 29 1 29\n", "line 8: memory number '-1'"},
        {"too few fields", seven + "7 29 29 1\n", "line 8: expected 5 fields (memory, TX, RX, RC, tune-up), found 4"},
        {"too many fields", seven + "7 29 29 1 29 30\n", "line 8: expected 5 fields"},
        {"memory twice", seven + Line(3, "29", "29", "1", "29"), "line 8: memory 3 appears again (first on line 4)"},
        {"memory missing", seven, "no line for memory 7"},
        {"empty plan", "", "no line for memory 0, 1, 2, 3, 4, 5, 6, 7"},
        {"only blanks", "   \n\t\n", "no line for memory 0"},
        {"control bytes are shown escaped", seven + std::string("7\x01 29 29 1 29\n"), "'7\\x01'"},
    };
    for (const BadPlanCase& c : cases) {
        PlanFile plan;
        std::string error;
        EXPECT_EQ(ParsePlanText(c.text, plan, error), 0) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// The fields of both layouts, read by one set of rules.

enum class Layout { kReport, kCsv };
enum class Column { kTx, kRx, kRc, kTuneup };

struct Record3 {
    std::string tx = "29.250", rx = "28.750", rc = "17", tune = "29.100";
};

std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Eight records with memory 3's texts given. Memory 3 is on line 8 of the
// report layout (after four heading lines) and on line 5 of the CSV, its
// tune-up row on line 13; CSV cells get blanks around them, which are not
// part of the value.
std::string PlanWith(Layout layout, const Record3& r) {
    std::string text;
    if (layout == Layout::kReport) {
        text = " File = x.bin\n\n Memory   TX Freq   RX Freq   RC Code   Tuneup Freq\n ______\n";
        for (int i = 0; i < 8; ++i) {
            text += i != 3 ? Line(i, "29.000", "28.500", "7", "29.000")
                           : "   3  " + r.tx + "  " + r.rx + "  " + r.rc + "  " + r.tune + "\n";
        }
        return text;
    }
    text = "record,number,tx_mhz,rx_mhz,rc\n";
    for (int i = 0; i < 8; ++i) {
        text += i != 3 ? "memory," + std::to_string(i) + ",29.000,28.500,7\n"
                       : "memory,3, " + CsvCell(r.tx) + " ,\t" + CsvCell(r.rx) + "\t, " + CsvCell(r.rc) + " \n";
    }
    for (int i = 0; i < 8; ++i) {
        const std::string tune = i != 3 ? "29.000" : " " + CsvCell(r.tune) + " ";
        text += "tuneup," + std::to_string(i) + "," + tune + "," + tune + ",\n";
    }
    return text;
}

int Parse(Layout layout, const std::string& text, PlanFile& plan, std::string& error) {
    return layout == Layout::kReport ? ParsePlanText(text, plan, error) : ParsePlanCsv(text, plan, error);
}

const char* LayoutName(Layout layout) { return layout == Layout::kReport ? "report" : "csv"; }

struct GoodFrequency {
    const char* name;
    std::string text;
    double mhz;
};

struct GoodRc {
    const char* name;
    std::string text;
    std::int16_t rc;
};

// Every text that is entirely a number keeps the value the editor's field
// conversions give it, so images stay bit-identical to those built before.
TEST(PlanFields, WholeNumbersReadAsTheDialogReadsThem) {
    const GoodFrequency frequencies[] = {
        {"three decimals", "29.500", 29.5},
        {"whole MHz", "28", 28.0},
        {"leading point", ".5", 0.5},
        {"trailing point", "29.", 29.0},
        {"exponent", "2.95e1", 29.5},
        {"exponent with sign", "295E-1", 29.5},
        {"plus sign", "+29", 29.0},
        {"minus zero", "-0", -0.0},
        {"thirty characters", std::string(26, '0') + "2.85", 2.85},
        {"more digits than a double holds", "29." + std::string(26, '0') + "1", 29.0},
    };
    const GoodRc codes[] = {
        {"code", "17", 17},           {"plus sign", "+35", 35},
        {"minus zero", "-0", 0},      {"leading zeros", "0035", 35},
        {"highest", "65535", -1},     {"above 32767 as 16 bits", "32768", -32768},
        {"lowest", "-32768", -32768}, {"thirty characters", std::string(29, '0') + "7", 7},
    };
    for (Layout layout : {Layout::kReport, Layout::kCsv}) {
        for (const GoodFrequency& c : frequencies) {
            PlanFile plan;
            std::string error;
            ASSERT_EQ(Parse(layout, PlanWith(layout, {c.text, c.text, "17", c.text}), plan, error), 1)
                << LayoutName(layout) << ", " << c.name << ": " << error;
            for (double v : {plan.plan.memory[3].tx, plan.plan.memory[3].rx, plan.plan.tuneup[3].tx}) {
                EXPECT_EQ(v, c.mhz) << LayoutName(layout) << ", " << c.name;
                EXPECT_EQ(std::signbit(v), std::signbit(c.mhz)) << LayoutName(layout) << ", " << c.name;
            }
            EXPECT_EQ(plan.texts[3][0], c.text) << LayoutName(layout) << ", " << c.name;
            EXPECT_EQ(plan.texts[3][3], c.text) << LayoutName(layout) << ", " << c.name;
        }
        for (const GoodRc& c : codes) {
            PlanFile plan;
            std::string error;
            ASSERT_EQ(Parse(layout, PlanWith(layout, {"29", "29", c.text, "29"}), plan, error), 1)
                << LayoutName(layout) << ", " << c.name << ": " << error;
            EXPECT_EQ(plan.plan.memory[3].rc, c.rc) << LayoutName(layout) << ", " << c.name;
            EXPECT_EQ(plan.texts[3][2], c.text) << LayoutName(layout) << ", " << c.name;
        }
    }
}

struct BadField {
    const char* name;
    Column column;
    std::string text;
    std::string problem;              // the message after "line N: <field> "
    std::string report_message = "";  // the whole message where the report layout says otherwise
};

TEST(PlanFields, AnythingButAWholeNumberIsAnError) {
    const BadField cases[] = {
        {"decimal comma", Column::kTx, "29,500", "'29,500' is not a number (use a decimal point: 29.500)"},
        {"decimal comma in the tune-up", Column::kTuneup, "29,1", "'29,1' is not a number (use a decimal point: 29.1)"},
        {"two commas get no hint", Column::kRx, "29,500,1", "'29,500,1' is not a number"},
        {"trailing text", Column::kRx, "29.5x", "'29.5x' is not a number"},
        {"exponent without digits", Column::kTx, "2.95e", "'2.95e' is not a number"},
        {"lone point", Column::kTx, ".", "'.' is not a number"},
        {"beyond a double", Column::kRx, "1e999", "'1e999' is too large to be read as a number"},
        {"NUL byte", Column::kTuneup,
         std::string("29\0"
                     "5",
                     4),
         "'29\\x005' holds a control byte"},
        {"escape sequence", Column::kTx, "\x1b[2J29", "'\\x1b[2J29' holds a control byte"},
        {"DEL", Column::kRc, "1\x7f", "'1\\x7f' holds a control byte"},
        {"too long", Column::kTx, std::string(28, '0') + "2.85",
         "'" + std::string(28, '0') + "2.85' is longer than 30 characters"},
        {"too long, cut in the message", Column::kRx, std::string(10000, '7'),
         "'" + std::string(40, '7') + "...' is longer than 30 characters"},
        {"inf", Column::kTx, "inf", "'inf' is not a number"},
        {"nan", Column::kRx, "nan", "'nan' is not a number"},
        {"hexadecimal", Column::kTuneup, "0x1dp0", "'0x1dp0' is not a number"},
        {"empty", Column::kTx, "", "is empty", "line 8: expected 5 fields (memory, TX, RX, RC, tune-up), found 4"},
        {"RC above 65535", Column::kRc, "65536", "'65536' is outside -32768 to 65535"},
        {"RC below -32768", Column::kRc, "-32769", "'-32769' is outside -32768 to 65535"},
        {"RC that wraps 32 bits to 1", Column::kRc, "4294967297", "'4294967297' is outside -32768 to 65535"},
        {"RC with a decimal point", Column::kRc, "5.0", "'5.0' is not a whole number"},
        {"RC with an exponent", Column::kRc, "1e1", "'1e1' is not a whole number"},
        {"RC with a decimal comma", Column::kRc, "5,0", "'5,0' is not a whole number"},
        {"RC with no digits", Column::kRc, "+", "'+' is not a whole number"},
    };
    for (Layout layout : {Layout::kReport, Layout::kCsv}) {
        for (const BadField& c : cases) {
            Record3 r;
            std::string field;
            switch (c.column) {
                case Column::kTx: r.tx = c.text, field = "memory 3 TX"; break;
                case Column::kRx: r.rx = c.text, field = "memory 3 RX"; break;
                case Column::kRc: r.rc = c.text, field = "memory 3 RC"; break;
                case Column::kTuneup: r.tune = c.text, field = "tune-up 3"; break;
            }
            const int line = layout == Layout::kReport ? 8 : c.column == Column::kTuneup ? 13 : 5;
            const std::string expected = layout == Layout::kReport && !c.report_message.empty()
                                             ? c.report_message
                                             : "line " + std::to_string(line) + ": " + field + " " + c.problem;
            PlanFile plan;
            std::string error;
            EXPECT_EQ(Parse(layout, PlanWith(layout, r), plan, error), 0) << LayoutName(layout) << ", " << c.name;
            EXPECT_EQ(error, expected) << LayoutName(layout) << ", " << c.name;
        }
    }
}

// The CSV that `show --format csv` writes, as a spreadsheet may save it back.
struct CsvDialect {
    const char* name;
    std::string bom;
    char separator;
    std::string line_end;
    bool quoted;  // every cell in double quotes, and a note with quotes and the separator
};

std::string CsvOf(const CsvDialect& d, const std::string& extra) {
    auto cell = [&](const std::string& text) { return d.quoted ? "\"" + text + "\"" : text; };
    auto row = [&](const std::vector<std::string>& cells) {
        std::string out;
        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? std::string(1, d.separator) : "") + cell(cells[i]);
        if (d.quoted) out += d.separator + std::string("\"a \"\"note\"\"") + d.separator + " here\"";
        return out + d.line_end;
    };
    std::string text = d.bom + row({"record", "number", "tx_mhz", "rx_mhz", "rc", "tx_actual_mhz"});
    for (int i = 0; i < 8; ++i) {
        text += row({"memory", std::to_string(i), FrequencyText(28.0 + 0.25 * i), FrequencyText(29.0 + 0.125 * i),
                     RcCodeText(static_cast<std::int16_t>(1 + 4 * i)), extra});
    }
    for (int i = 0; i < 8; ++i) {
        const std::string tune = FrequencyText(28.1 + 0.2 * i);
        text += row({"tuneup", std::to_string(i), tune, tune, "", extra});
    }
    return text;
}

TEST(ParsePlanCsv, SpreadsheetDialectsReadAsTheReport) {
    PlanFile expected;
    std::string error;
    ASSERT_EQ(ParsePlanText(FullPlan(), expected, error), 1) << error;
    const CsvDialect cases[] = {
        {"comma, as show writes it", "", ',', "\n", false},
        {"byte-order mark", kBom, ',', "\n", false},
        {"CR LF", "", ',', "\r\n", false},
        {"quoted cells", "", ',', "\n", true},
        {"semicolon", "", ';', "\n", false},
        {"tab", "", '\t', "\n", false},
        {"all at once", kBom, ';', "\r\n", true},
    };
    for (const CsvDialect& d : cases) {
        // A computed column in the spreadsheet's own number format is ignored.
        const std::string extra = d.separator == ',' ? "28.000002" : "28,000002";
        PlanFile plan;
        ASSERT_EQ(ParsePlanCsv(CsvOf(d, extra), plan, error), 1) << d.name << ": " << error;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(plan.plan.memory[i].tx, expected.plan.memory[i].tx) << d.name << i;
            EXPECT_EQ(plan.plan.memory[i].rx, expected.plan.memory[i].rx) << d.name << i;
            EXPECT_EQ(plan.plan.memory[i].rc, expected.plan.memory[i].rc) << d.name << i;
            EXPECT_EQ(plan.plan.tuneup[i].tx, expected.plan.tuneup[i].tx) << d.name << i;
            EXPECT_EQ(plan.plan.tuneup[i].rx, expected.plan.tuneup[i].tx) << d.name << i;
            EXPECT_EQ(plan.texts[i], expected.texts[i]) << d.name << i;
            EXPECT_EQ(plan.lines[i], static_cast<std::size_t>(2 + i)) << d.name << i;
            EXPECT_EQ(plan.tuneup_lines[i], static_cast<std::size_t>(10 + i)) << d.name << i;
        }
    }
}

// A CSV plan with sep between cells and memory 3's TX and RX cells and tune-up
// 3's TX and RX cells written as given (quotes and all). Memory 3 is on line
// 5, tune-up 3 on line 13; TX is column 3, RX column 4.
std::string SeparatedPlan(char sep, const std::string& tx, const std::string& rx, const std::string& tune) {
    auto row = [sep](const std::vector<std::string>& cells) {
        std::string out;
        for (const std::string& cell : cells) out += (out.empty() ? "" : std::string(1, sep)) + cell;
        return out + "\n";
    };
    std::string text = row({"record", "number", "tx_mhz", "rx_mhz", "rc"});
    for (int i = 0; i < 8; ++i) {
        text +=
            i == 3 ? row({"memory", "3", tx, rx, "17"}) : row({"memory", std::to_string(i), "29.000", "28.500", "7"});
    }
    for (int i = 0; i < 8; ++i) {
        text += i == 3 ? row({"tuneup", "3", tune, tune}) : row({"tuneup", std::to_string(i), "29.000", "29.000"});
    }
    return text;
}

// Where ';' or a tab separates the cells, a comma in a number can only be a
// decimal comma: the file reads as the same file with full stops, texts
// included. Where a comma could separate cells, and in the report's layout,
// it stays an error with its hint; thousands separators are errors everywhere.
TEST(ParsePlanCsv, DecimalCommaWhereNoCommaSeparatesCells) {
    const std::string thousands = " (thousands separators are not read; keep only the decimal comma)";
    const struct {
        const char* name;
        std::string text;
        std::string same_as;  // the plan it reads as; empty for an error
        std::string message = "";
        PlanFormat format = PlanFormat::kCsv;
    } cases[] = {
        {"semicolon", SeparatedPlan(';', "29,250", "28,75", "29,1"), SeparatedPlan(',', "29.250", "28.75", "29.1")},
        {"tab", SeparatedPlan('\t', "29,250", "28,75", "29,1"), SeparatedPlan(',', "29.250", "28.75", "29.1")},
        {"semicolon with full stops", SeparatedPlan(';', "29.250", "28.75", "29.1"),
         SeparatedPlan(',', "29.250", "28.75", "29.1")},
        {"any form of number", SeparatedPlan(';', ",5", "-0,0", "2,95e1"), SeparatedPlan(',', ".5", "-0.0", "2.95e1")},
        {"quoted cells", SeparatedPlan(';', "\"29,250\"", "\" 28,75 \"", "\"29,1\""),
         SeparatedPlan(',', "29.250", "28.75", "29.1")},
        {"comma-separated, quoted", SeparatedPlan(',', "\"29,250\"", "28.75", "29.1"), "",
         "line 5: memory 3 TX '29,250' is not a number (use a decimal point: 29.250)"},
        {"comma-separated, unquoted", SeparatedPlan(',', "29,250", "28.75", "29.1"), "",
         "line 5: the row has 6 cells, the header 5 (a decimal comma in a comma-separated file? use a decimal point)"},
        {"more cells than the header in a semicolon file", SeparatedPlan(';', "29;250", "28.75", "29.1"), "",
         "line 5: the row has 6 cells, the header 5"},
        {"comma and full stop", SeparatedPlan(';', "28.500,0", "28.75", "29.1"), "",
         "line 5, column 3: memory 3 TX '28.500,0' is not a number: it has both a comma and a full stop" + thousands},
        {"comma and full stop, the other way", SeparatedPlan('\t', "29", "1,028.5", "29.1"), "",
         "line 5, column 4: memory 3 RX '1,028.5' is not a number: it has both a comma and a full stop" + thousands},
        {"two commas in the tune-up", SeparatedPlan(';', "29", "29", "29,100,0"), "",
         "line 13, column 3: tune-up 3 '29,100,0' is not a number: it has more than one comma" + thousands},
        {"the message quotes the cell as written", SeparatedPlan(';', "29,25x", "29", "29"), "",
         "line 5: memory 3 TX '29,25x' is not a number"},
        // The report's layout separates fields by blanks, yet keeps the decimal point.
        {"report layout", PlanWith(Layout::kReport, {"29,250", "28.750", "17", "29.100"}), "",
         "line 8: memory 3 TX '29,250' is not a number (use a decimal point: 29.250)", PlanFormat::kReport},
    };
    for (const auto& c : cases) {
        PlanFile plan;
        std::string error;
        const int ok = ParsePlan(c.text, c.format, plan, error);
        if (!c.same_as.empty()) {
            ASSERT_EQ(ok, 1) << c.name << ": " << error;
            PlanFile expected;
            ASSERT_EQ(ParsePlanCsv(c.same_as, expected, error), 1) << c.name << ": " << error;
            for (int i = 0; i < 8; ++i) {
                for (const auto& [got, want] : {std::pair{plan.plan.memory[i], expected.plan.memory[i]},
                                                std::pair{plan.plan.tuneup[i], expected.plan.tuneup[i]}}) {
                    EXPECT_EQ(got.tx, want.tx) << c.name << i;
                    EXPECT_EQ(std::signbit(got.rx), std::signbit(want.rx)) << c.name << i;
                    EXPECT_EQ(got.rx, want.rx) << c.name << i;
                    EXPECT_EQ(got.rc, want.rc) << c.name << i;
                }
                EXPECT_EQ(plan.texts[i], expected.texts[i]) << c.name << i;
                EXPECT_EQ(plan.lines[i], expected.lines[i]) << c.name << i;
                EXPECT_EQ(plan.tuneup_lines[i], expected.tuneup_lines[i]) << c.name << i;
            }
        } else {
            EXPECT_EQ(ok, 0) << c.name;
            EXPECT_EQ(error, c.message) << c.name;
        }
    }
}

// The tune-up record has one frequency: its RX cell may repeat the TX or be
// left out, but never name another frequency.
TEST(ParsePlanCsv, TuneupRxMustBeItsTx) {
    const struct {
        const char* name;
        std::string row;      // tune-up 3's row, on line 13
        std::string message;  // empty: the plan reads, with tune-up 3 at 29.1 MHz
    } cases[] = {
        {"same text", "tuneup,3,29.100,29.100,", ""},
        {"same value in other words", "tuneup,3,29.100,29.1", ""},
        {"RX left empty", "tuneup,3,29.100,,", ""},
        {"no RX column", "tuneup,3,29.100", ""},
        {"other frequency", "tuneup,3,29.100,29.000,",
         "line 13: tune-up 3 RX '29.000' differs from its TX '29.100' (a tune-up record has one frequency)"},
        {"RX not a number", "tuneup,3,29.100,\"29,100\"",
         "line 13: tune-up 3 RX '29,100' is not a number (use a decimal point: 29.100)"},
    };
    for (const auto& c : cases) {
        std::string text = PlanWith(Layout::kCsv, {});
        const std::size_t at = text.find("tuneup,3,");
        text.replace(at, text.find('\n', at) - at, c.row);
        PlanFile plan;
        std::string error;
        EXPECT_EQ(ParsePlanCsv(text, plan, error), c.message.empty() ? 1 : 0) << c.name << ": " << error;
        EXPECT_EQ(error, c.message) << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(plan.plan.tuneup[3].tx, 29.1) << c.name;
            EXPECT_EQ(plan.plan.tuneup[3].rx, 29.1) << c.name;
        }
    }
}

TEST(ParsePlanCsv, MalformedRowsNameTheLine) {
    // The plan with each pair's first text replaced by its second.
    auto with = [](std::vector<std::pair<std::string, std::string>> edits) {
        std::string text = PlanWith(Layout::kCsv, {});
        for (const auto& [from, to] : edits) text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string good = with({});
    const BadPlanCase cases[] = {
        {"quote never closed", with({{"memory,5,29.000", "memory,5,\"29.000"}}),
         "line 7: a quoted cell has no closing quote"},
        {"doubled quote in a quoted cell", with({{"memory,5,29.000", "memory,5,\"29\"\"5\""}}),
         "line 7: memory 5 TX '29\"5' is not a number"},
        {"first column", with({{"memory,5,", "channel,5,"}}),
         "line 7: the first column must be memory or tuneup, found 'channel'"},
        {"too few columns", with({{"memory,5,29.000,28.500,7", "memory,5,29.000,28.500"}}),
         "line 7: expected at least 5 columns (record, number, TX, RX, RC), found 4"},
        {"record number", with({{"tuneup,5,", "tuneup,8,"}}), "line 15: record number '8' is not one of 0 to 7"},
        {"record twice", with({{"tuneup,5,", "tuneup,4,"}}), "line 15: tuneup 4 appears again (first on line 14)"},
        {"rows missing", good.substr(0, good.find("memory,6")), "no row for memory 6, memory 7, tuneup 0"},
        // A quoted line break in an ignored column: later rows keep their own line numbers.
        {"line break in a quoted cell",
         with({{"rc\n", "rc,note\n"},
               {"memory,2,29.000,28.500,7", "memory,2,29.000,28.500,7,\"two\r\nlines\""},
               {"memory,6,29.000", "memory,6,29.5x"}}),
         "line 9: memory 6 TX '29.5x' is not a number"},
        // 29,500 unquoted in a comma file: two cells, and every later one moved.
        {"more cells than the header", with({{"memory,5,29.000", "memory,5,29,000"}}),
         "line 7: the row has 6 cells, the header 5 (a decimal comma in a comma-separated file? use a decimal point)"},
    };
    for (const BadPlanCase& c : cases) {
        PlanFile plan;
        std::string error;
        EXPECT_EQ(ParsePlanCsv(c.text, plan, error), 0) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// quorvel-cli in a scratch directory holding the sample configuration and code images.
struct CliBench {
    CliBench() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin"}) {
            test::WriteAll(dir.Path(name), test::ExampleText(name));
        }
    }
    test::CliRun Run(const std::vector<std::string>& args) const {
        return test::RunProgram(QUORVEL_CLI_PATH, args, dir.path);
    }
    test::TempDir dir;
};

// What `report` and `show --format csv` write of an image reads back to the
// same image, texts of unusual forms included (a leading blank, a sign, an
// exponent, an RC code above 32767).
TEST(PlanRoundTrip, ReportAndShowCsvBuildTheSameImage) {
    CliBench bench;
    std::string plan = test::ExampleText("plan.txt");
    const std::pair<std::string, std::string> edits[] = {
        {"   3      29.250    28.750      17       29.250", "   3   5   -0   65535   -5.25"},
        {"   6      30.000    30.000      34", "   6   7.78e29   0.5   -32768"},
    };
    for (const auto& [from, to] : edits) plan.replace(plan.find(from), from.size(), to);
    test::WriteAll(bench.dir.Path("plan.txt"), plan);
    ASSERT_EQ(bench.Run({"build", "--plan", "plan.txt", "-o", "a.bin", "--no-range-check"}).status, 0);
    const std::vector<std::uint8_t> image = test::ReadAll(bench.dir.Path("a.bin"));

    const test::CliRun report = bench.Run({"report", "a.bin"});
    ASSERT_EQ(report.status, 0) << report.err;
    ASSERT_NE(report.out.find("   3       5.000    -0.000   65535       -5.250\n"), std::string::npos) << report.out;
    ASSERT_NE(report.out.find("   6     7.78e29     0.500   32768"), std::string::npos) << report.out;
    test::WriteAll(bench.dir.Path("report.txt"), report.out);
    const test::CliRun csv = bench.Run({"show", "a.bin", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    test::WriteAll(bench.dir.Path("show.csv"), csv.out);

    for (const char* name : {"report.txt", "show.csv"}) {
        const test::CliRun run = bench.Run({"build", "--plan", name, "-o", "b.bin", "--no-range-check"});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_TRUE(test::ReadAll(bench.dir.Path("b.bin")) == image) << name;
    }
}

// A plan saved with CR LF line ends (as an editor on Windows writes it) is
// read from its file as the same plan with LF ones: both layouts build the
// same image byte for byte.
TEST(PlanBuild, CrLfPlanFilesBuildWhatLfOnesBuild) {
    CliBench bench;
    const std::string csv = PlanWith(Layout::kCsv, {});
    const struct {
        const char* name;
        std::string lf;
    } plans[] = {{"plan.txt", test::ExampleText("plan.txt")}, {"plan.csv", csv}};
    for (const auto& p : plans) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(p.lf.find('\r'), std::string::npos);
        std::string crlf;
        for (char c : p.lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        test::WriteAll(bench.dir.Path(p.name), p.lf);
        const test::CliRun lf_run = bench.Run({"build", "--plan", p.name, "-o", "lf.bin", "--no-range-check"});
        ASSERT_EQ(lf_run.status, 0) << lf_run.err;
        test::WriteAll(bench.dir.Path(p.name), crlf);
        const test::CliRun crlf_run = bench.Run({"build", "--plan", p.name, "-o", "crlf.bin", "--no-range-check"});
        ASSERT_EQ(crlf_run.status, 0) << crlf_run.err;
        EXPECT_TRUE(test::ReadAll(bench.dir.Path("crlf.bin")) == test::ReadAll(bench.dir.Path("lf.bin")));
    }
}

// The case that once built 29.000 MHz and exited 0: now nothing is built, and
// the message says where and what to write instead, range check or not.
TEST(PlanBuild, DecimalCommaBuildsNothing) {
    CliBench bench;
    std::string plan = test::ExampleText("plan.txt");
    plan.replace(plan.find("28.000"), 6, "29,500");
    std::string csv = PlanWith(Layout::kCsv, {});
    csv.replace(csv.find("memory,0,29.000"), 15, "memory,0,\"29,500\"");
    test::WriteAll(bench.dir.Path("plan.txt"), plan);
    test::WriteAll(bench.dir.Path("plan.csv"), csv);
    const struct {
        const char* name;
        int line;
    } cases[] = {{"plan.txt", 5}, {"plan.csv", 2}};
    for (const auto& c : cases) {
        const test::CliRun run = bench.Run({"build", "--plan", c.name, "-o", "out.bin", "--no-range-check"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(test::WithLfEnds(run.err),
                  "quorvel-cli: plan '" + std::string(c.name) + "', line " + std::to_string(c.line) +
                      ": memory 0 TX '29,500' is not a number (use a decimal point: 29.500)\n");
        EXPECT_FALSE(test::Exists(bench.dir.Path("out.bin"))) << c.name;
    }
}

}  // namespace
// Which layout a plan is read in: the one chosen, else by the name's ending.
TEST(PlanFormatFor, ChosenFirstThenTheNamesEnding) {
    const struct {
        const char* path;
        const char* chosen;
        PlanFormat format;
    } rows[] = {
        {"plan.csv", "", PlanFormat::kCsv},
        {"PLAN.CSV", "", PlanFormat::kCsv},
        {"plan.txt", "", PlanFormat::kReport},
        {"csv", "", PlanFormat::kReport},
        {"plan.csv", "report", PlanFormat::kReport},
        {"plan.txt", "csv", PlanFormat::kCsv},
        {"-", "", PlanFormat::kReport},
        {"-", "csv", PlanFormat::kCsv},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PlanFormatFor(row.path, row.chosen), row.format) << row.path << " " << row.chosen;
    }
}

}  // namespace quorvel
