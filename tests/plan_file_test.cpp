#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "files/plan_file.hpp"
#include "image/text_values.hpp"

namespace quorvel {
namespace {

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

struct FieldCase {
    const char* name;
    std::string text;
    double mhz;
    std::int16_t rc;
};

// Fields are read as the dialog reads its edit fields.
TEST(ParsePlanText, FieldsReadWithTheDialogsConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    const FieldCase cases[] = {
        {"letters", "abc", 0.0, 0},
        {"trailing letters", "29.5xyz", 29.5, 29},
        {"plus", "+29", 29.0, 29},
        {"minus zero", "-0", -0.0, 0},
        {"overflow", "1e999", inf, 1},
        {"negative overflow", "-1e999", -inf, -1},
        {"inf", "inf", 0.0, 0},
        {"nan", "nan", 0.0, 0},
        {"hex", "0x1p4", 0.0, 0},
        {"decimal comma", "29,5", 29.0, 29},
        {"RC low 16 bits", "70000", 70000.0, 4464},
        {"only the first 30 characters", std::string(29, '0') + "29", 2.0, 2},
        {"10,000 characters", std::string(10000, '9'), 999999999999999999999999999999.0, -1},
    };
    for (const FieldCase& c : cases) {
        std::string text;
        for (int i = 0; i < 8; ++i) {
            // Texts as wide as these would run together in the report's columns.
            text += i != 3 ? Line(i, "29", "29", "1", "29")
                           : "3 " + c.text + " " + c.text + " " + c.text + "\t" + c.text + "\n";
        }
        PlanFile plan;
        std::string error;
        ASSERT_EQ(ParsePlanText(text, plan, error), 1) << c.name << ": " << error;
        EXPECT_EQ(plan.plan.memory[3].tx, c.mhz) << c.name;
        EXPECT_EQ(std::signbit(plan.plan.memory[3].tx), std::signbit(c.mhz)) << c.name;
        EXPECT_EQ(plan.plan.memory[3].rx, c.mhz) << c.name;
        EXPECT_EQ(plan.plan.memory[3].rc, c.rc) << c.name;
        EXPECT_EQ(plan.plan.tuneup[3].tx, c.mhz) << c.name;
        EXPECT_LE(plan.texts[3][0].size(), 30u) << c.name;
    }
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
        {"memory number out of range", seven + Line(9, "29", "29", "1", "29"), "line 8: memory number '9' is not one of 0 to 7"},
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

TEST(ParsePlanText, NulBytesAndHighBytesAreJustCharacters) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += Line(i, "29", "29", "1", "29");
    text += std::string("\0\xff\xfe heading\n", 12);
    text.insert(text.find("29"), std::string("\0", 1));  // "\0" then 29: a field that reads as no number
    PlanFile plan;
    std::string error;
    ASSERT_EQ(ParsePlanText(text, plan, error), 1) << error;
    EXPECT_EQ(plan.plan.memory[0].tx, 0.0);
}

}  // namespace
}  // namespace quorvel
