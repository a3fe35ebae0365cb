// SPDX-License-Identifier: MIT
#include "files/plan_file.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/plan_rows.hpp"
#include "files/terminal_text.hpp"
#include "image/text_values.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view WithoutBom(std::string_view text) {
    return text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? text.substr(kUtf8Bom.size()) : text;
}

bool IsFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsFieldSpace(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsFieldSpace(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The next line, ending at LF, CR LF or a lone CR.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    const std::string_view line = text.substr(start, pos - start);
    if (pos < text.size()) {
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        ++pos;
    }
    return line;
}

// A field's text as a message quotes it: its first 40 bytes, escaped, and
// "..." where it goes on, so that a 10 MB line makes a message of one line.
std::string QuotedExcerpt(std::string_view text) {
    constexpr std::size_t kExcerptBytes = 40;
    if (text.size() <= kExcerptBytes) return QuotedEscaped(text);
    return QuotedEscaped(std::string(text.substr(0, kExcerptBytes)) + "...");
}

// What makes a field's text unreadable before its number is looked at, as
// the end of a message; empty when nothing does.
std::string FieldProblem(std::string_view text) {
    if (text.empty()) return "is empty";
    for (char c : text) {
        if (IsControl(c)) return QuotedExcerpt(text) + " holds a control byte";
    }
    if (text.size() > kFieldMaxLength) {
        return QuotedExcerpt(text) + " is longer than " + std::to_string(kFieldMaxLength) + " characters";
    }
    return {};
}

// Whether all of a text is the number DecimalValue reads from it. Asking the
// conversion itself how far it read keeps the accepted form and the value
// from ever disagreeing.
bool IsWholeDecimal(std::string_view text) {
    std::size_t used = 0;
    DecimalValue(text, &used);
    return !text.empty() && !IsFieldSpace(text[0]) && used == text.size();
}

// Reads a frequency field; field names it for the message ("line 8: memory 3
// TX"). text is what is read, typed the field as the file writes it, which
// the messages quote: they differ where a decimal comma became a full stop.
bool ReadFrequency(std::string_view text, std::string_view typed, const std::string& field, double& mhz,
                   std::string& error) {
    if (std::string problem = FieldProblem(typed); !problem.empty()) {
        error = field + " " + problem;
        return false;
    }
    if (!IsWholeDecimal(text)) {
        error = field + " " + QuotedExcerpt(typed) + " is not a number";
        // A spreadsheet set to a language that writes 29,500 for 29.500.
        const std::size_t comma = typed.find(',');
        if (comma != std::string_view::npos && typed.find(',', comma + 1) == std::string_view::npos) {
            std::string pointed(typed);
            pointed[comma] = '.';
            if (IsWholeDecimal(pointed)) error += " (use a decimal point: " + pointed + ")";
        }
        return false;
    }
    mhz = DecimalValue(text);
    // 1e999 is written as a number but reads as an infinity: not what it says.
    if (!std::isfinite(mhz)) {
        error = field + " " + QuotedExcerpt(typed) + " is too large to be read as a number";
        return false;
    }
    return true;
}

bool ReadFrequency(std::string_view text, const std::string& field, double& mhz, std::string& error) {
    return ReadFrequency(text, text, field, mhz, error);
}

bool ReadRcCode(std::string_view text, const std::string& field, std::int16_t& rc, std::string& error) {
    if (std::string problem = FieldProblem(text); !problem.empty()) {
        error = field + " " + problem;
        return false;
    }
    std::size_t used = 0;
    const std::int32_t value = IntegerValue(text, &used);
    if (IsFieldSpace(text[0]) || used != text.size()) {
        error = field + " " + QuotedExcerpt(text) + " is not a whole number";
        return false;
    }
    // IntegerValue wraps at 32 bits, so more than five significant digits
    // are out of range whatever it gives for them.
    std::string_view digits = text.substr(text[0] == '+' || text[0] == '-' ? 1 : 0);
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    if (digits.size() > 5 || value < kPlanRcMin || value > kPlanRcMax) {
        error = field + " " + QuotedExcerpt(text) + " is outside " + std::to_string(kPlanRcMin) + " to " +
                std::to_string(kPlanRcMax);
        return false;
    }
    rc = RcCodeValue(text);
    return true;
}

std::string LineAt(std::size_t line_number) { return "line " + std::to_string(line_number) + ": "; }

// The checks both layouts make of a record's number and of the records as a
// whole. lines[n] is the line that gave record n, 0 while none has.
using RecordLines = std::array<std::size_t, kChannelCount>;

// The record number a field names: one digit 0..7.
bool RecordNumber(std::string_view field, std::size_t& n) {
    if (field.size() != 1 || field[0] < '0' || field[0] >= '0' + static_cast<int>(kChannelCount)) return false;
    n = static_cast<std::size_t>(field[0] - '0');
    return true;
}

// False, with the message, when record n (named what, "memory" or "tuneup")
// came before; else notes its line.
bool FirstTime(RecordLines& lines, std::size_t n, std::size_t line, const std::string& where, const std::string& what,
               std::string& error) {
    if (lines[n]) {
        error =
            where + what + " " + std::to_string(n) + " appears again (first on line " + std::to_string(lines[n]) + ")";
        return false;
    }
    lines[n] = line;
    return true;
}

// The numbers no line gave, each after prefix, separated by ", ".
std::string MissingRecords(const RecordLines& lines, const std::string& prefix) {
    std::string missing;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        if (!lines[i]) missing += (missing.empty() ? "" : ", ") + prefix + std::to_string(i);
    }
    return missing;
}

}  // namespace

PlanFormat PlanFormatFor(std::string_view path, std::string_view chosen) {
    if (chosen == "csv") return PlanFormat::kCsv;
    if (chosen == "report") return PlanFormat::kReport;
    const bool csv =
        path.size() >= 4 && (path.substr(path.size() - 4) == ".csv" || path.substr(path.size() - 4) == ".CSV");
    return csv ? PlanFormat::kCsv : PlanFormat::kReport;
}

int ParsePlan(std::string_view text, PlanFormat format, PlanFile& out, std::string& error) {
    return format == PlanFormat::kCsv ? ParsePlanCsv(text, out, error) : ParsePlanText(text, out, error);
}

int ParsePlanText(std::string_view text, PlanFile& out, std::string& error) {
    out = PlanFile{};
    text = WithoutBom(text);
    RecordLines seen{};
    std::size_t pos = 0;
    std::size_t line_number = 0;
    while (pos < text.size()) {
        const std::string_view line = NextLine(text, pos);
        ++line_number;
        const std::vector<std::string_view> fields = SplitFields(line);
        if (fields.empty()) continue;
        std::size_t used = 0;
        DecimalValue(fields[0], &used);
        if (used == 0) continue;  // a heading

        const std::string where = LineAt(line_number);
        std::size_t memory = 0;
        if (!RecordNumber(fields[0], memory)) {
            error = where + "memory number " + QuotedExcerpt(fields[0]) + " is not one of 0 to 7";
            return 0;
        }
        if (fields.size() != kPlanFieldCount) {
            error = where + "expected 5 fields (memory, TX, RX, RC, tune-up), found " + std::to_string(fields.size());
            return 0;
        }
        if (!FirstTime(seen, memory, line_number, where, "memory", error)) return 0;
        out.lines[memory] = line_number;
        out.tuneup_lines[memory] = line_number;

        const std::string record = where + "memory " + std::to_string(memory);
        ChannelRecord& rec = out.plan.memory[memory];
        ChannelRecord& tune = out.plan.tuneup[memory];
        if (!ReadFrequency(fields[1], record + " TX", rec.tx, error) ||
            !ReadFrequency(fields[2], record + " RX", rec.rx, error) ||
            !ReadRcCode(fields[3], record + " RC", rec.rc, error) ||
            !ReadFrequency(fields[4], where + "tune-up " + std::to_string(memory), tune.tx, error)) {
            return 0;
        }
        tune.rx = tune.tx;
        tune.rc = 0;
        for (std::size_t f = 0; f < out.texts[memory].size(); ++f) out.texts[memory][f] = std::string(fields[f + 1]);
    }
    if (const std::string missing = MissingRecords(seen, ""); !missing.empty()) {
        error = "no line for memory " + missing + " (each of 0 to 7 needs one line)";
        return 0;
    }
    return 1;
}

namespace {

std::string TrimmedCell(const std::string& cell) {
    const std::size_t first = cell.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

// The cells of the CSV row that starts at pos, blanks around each removed.
// A cell that begins with a double quote runs to the next lone quote and may
// hold separators, line ends and doubled quotes. Moves pos past the row's
// line end and counts the lines it spans.
bool NextCsvRow(std::string_view text, std::size_t& pos, std::size_t& line_number, char separator,
                std::vector<std::string>& cells, std::string& error) {
    const std::size_t first_line = ++line_number;
    cells.assign(1, std::string());
    bool quoted = false;
    bool cell_started = false;  // a character other than a blank seen in this cell
    while (pos < text.size()) {
        const char c = text[pos++];
        if (quoted) {
            if (c == '"' && pos < text.size() && text[pos] == '"') {
                cells.back() += '"';
                ++pos;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n' || (c == '\r' && (pos >= text.size() || text[pos] != '\n'))) ++line_number;
                cells.back() += c;
            }
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
            break;
        } else if (c == separator) {
            cells.emplace_back();
            cell_started = false;
        } else if (c == '"' && !cell_started) {
            quoted = cell_started = true;
        } else {
            if (c != ' ' && c != '\t') cell_started = true;
            cells.back() += c;
        }
    }
    if (quoted) {
        error = LineAt(first_line) + "a quoted cell has no closing quote";
        return false;
    }
    for (std::string& cell : cells) cell = TrimmedCell(cell);
    return true;
}

// The separator the header line names: the character after its "record".
// A file whose first non-empty line is no header is read with commas.
char CsvSeparator(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string_view line = NextLine(text, pos);
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        for (std::string_view name : {std::string_view("record"), std::string_view("\"record\"")}) {
            if (line.substr(0, name.size()) != name) continue;
            std::string_view rest = line.substr(name.size());
            while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
            if (!rest.empty() && (rest[0] == ',' || rest[0] == ';' || rest[0] == '\t')) return rest[0];
        }
        return ',';
    }
    return ',';
}

// In text, a frequency cell typed in a file whose cells a ';' or a tab
// separates. There a comma can only be a decimal comma (a spreadsheet set to
// German writes 28,5), so the cell reads as the same text with a full stop. A
// comma beside a full stop or another comma belongs to a number written with
// thousands separators, which is not read, since which mark is which would
// be a guess: false, with the message; cell names the cell for it ("line 5,
// column 3: memory 3 TX").
bool WithFullStop(const std::string& typed, const std::string& cell, std::string& text, std::string& error) {
    text = typed;
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return true;
    const bool full_stop = text.find('.') != std::string::npos;
    if (full_stop || text.find(',', comma + 1) != std::string::npos) {
        error = cell + " " + QuotedExcerpt(typed) + " is not a number: it has " +
                (full_stop ? "both a comma and a full stop" : "more than one comma") +
                " (thousands separators are not read; keep only the decimal comma)";
        return false;
    }
    text[comma] = '.';
    return true;
}

// How a CSV plan's cells are read: the separator its header names, and
// whether a comma in a number is a decimal comma (where cells are not
// separated by commas, a number may have one).
struct CsvLayout {
    char separator = ',';
    bool decimal_comma = false;
    std::size_t header_cells = 0;  // 0: no header
};

CsvLayout CsvLayoutOf(std::string_view text) {
    CsvLayout layout;
    layout.separator = CsvSeparator(text);
    layout.decimal_comma = layout.separator != ',';
    return layout;
}

// A data row of a CSV plan: its cells, and the line it starts on.
struct CsvRow {
    const std::vector<std::string>& cells;
    std::size_t line;
    std::string where;  // "line N: ", the start of its messages
};

// An empty line, or a spreadsheet's row of empty cells.
bool IsBlankRow(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

// A decimal comma in a comma-separated file splits a value in two and moves
// every later cell: the header tells how many cells a row has.
bool FitsHeader(const CsvRow& row, const CsvLayout& layout, std::string& error) {
    std::size_t cells = row.cells.size();
    while (cells > 0 && row.cells[cells - 1].empty()) --cells;
    if (!layout.header_cells || cells <= layout.header_cells) return true;
    error = row.where + "the row has " + std::to_string(cells) + " cells, the header " +
            std::to_string(layout.header_cells) +
            (layout.decimal_comma ? "" : " (a decimal comma in a comma-separated file? use a decimal point)");
    return false;
}

// Reads the frequency in cell index, named name ("memory 3 TX"), and keeps
// in kept the text it read as: with a full stop for a decimal comma, so that
// the plan and every message after reading are the full-stop file's.
bool ReadCsvFrequency(const CsvRow& row, const CsvLayout& layout, std::size_t index, const std::string& name,
                      double& mhz, std::string* kept, std::string& error) {
    const std::string& typed = row.cells[index];
    std::string number = typed;
    const std::string cell = "line " + std::to_string(row.line) + ", column " + std::to_string(index + 1);
    if (layout.decimal_comma && !WithFullStop(typed, cell + ": " + name, number, error)) return false;
    if (!ReadFrequency(number, typed, row.where + name, mhz, error)) return false;
    if (kept) *kept = number;
    return true;
}

// A memory row: TX, RX and RC of channel n.
bool ReadCsvMemory(const CsvRow& row, const CsvLayout& layout, std::size_t n, PlanFile& out, std::string& error) {
    const std::string record = "memory " + std::to_string(n);
    ChannelRecord& rec = out.plan.memory[n];
    if (!ReadCsvFrequency(row, layout, 2, record + " TX", rec.tx, &out.texts[n][0], error) ||
        !ReadCsvFrequency(row, layout, 3, record + " RX", rec.rx, &out.texts[n][1], error) ||
        !ReadRcCode(row.cells[4], row.where + record + " RC", rec.rc, error)) {
        return false;
    }
    out.lines[n] = row.line;
    out.texts[n][2] = row.cells[4];
    return true;
}

// A tuneup row: the one frequency of tune-up record n, and an RX cell, if
// any, that says the same.
bool ReadCsvTuneup(const CsvRow& row, const CsvLayout& layout, std::size_t n, PlanFile& out, std::string& error) {
    const std::string record = "tune-up " + std::to_string(n);
    ChannelRecord& tune = out.plan.tuneup[n];
    if (!ReadCsvFrequency(row, layout, 2, record, tune.tx, &out.texts[n][3], error)) return false;
    // The tune-up record has one frequency: an RX that says another is a mistake.
    if (row.cells.size() > 3 && !row.cells[3].empty()) {
        double rx = 0.0;
        if (!ReadCsvFrequency(row, layout, 3, record + " RX", rx, nullptr, error)) return false;
        if (rx != tune.tx) {
            error = row.where + record + " RX " + QuotedExcerpt(row.cells[3]) + " differs from its TX " +
                    QuotedExcerpt(row.cells[2]) + " (a tune-up record has one frequency)";
            return false;
        }
    }
    tune.rx = tune.tx;
    tune.rc = 0;
    out.tuneup_lines[n] = row.line;
    return true;
}

// The lines that gave each memory and each tuneup record so far.
struct CsvRecordLines {
    RecordLines memory{};
    RecordLines tuneup{};
};

// A data row: which record it is (its first two cells), that it is the
// first row for it, then its values into out.
bool ReadCsvRow(const CsvRow& row, const CsvLayout& layout, CsvRecordLines& seen, PlanFile& out, std::string& error) {
    if (!FitsHeader(row, layout, error)) return false;
    const std::vector<std::string>& cells = row.cells;
    const bool memory = cells[0] == "memory";
    if (!memory && cells[0] != "tuneup") {
        error = row.where + "the first column must be memory or tuneup, found " + QuotedExcerpt(cells[0]);
        return false;
    }
    const std::size_t needed = memory ? 5 : 3;
    if (cells.size() < needed) {
        error = row.where + "expected at least " + std::to_string(needed) + " columns (" +
                (memory ? "record, number, TX, RX, RC" : "record, number, TX") + "), found " +
                std::to_string(cells.size());
        return false;
    }
    std::size_t n = 0;
    if (!RecordNumber(cells[1], n)) {
        error = row.where + "record number " + QuotedExcerpt(cells[1]) + " is not one of 0 to 7";
        return false;
    }
    if (!FirstTime(memory ? seen.memory : seen.tuneup, n, row.line, row.where, cells[0], error)) return false;
    return memory ? ReadCsvMemory(row, layout, n, out, error) : ReadCsvTuneup(row, layout, n, out, error);
}

// Whether every memory and tuneup record had its row; else false, with the
// message naming those that did not.
bool EveryCsvRecord(const CsvRecordLines& seen, std::string& error) {
    std::string missing = MissingRecords(seen.memory, "memory ");
    if (const std::string tuneups = MissingRecords(seen.tuneup, "tuneup "); !tuneups.empty()) {
        missing += (missing.empty() ? "" : ", ") + tuneups;
    }
    if (missing.empty()) return true;
    error = "no row for " + missing + " (each memory and tuneup record 0 to 7 needs one row)";
    return false;
}

}  // namespace

int ParsePlanCsv(std::string_view text, PlanFile& out, std::string& error) {
    out = PlanFile{};
    text = WithoutBom(text);
    CsvLayout layout = CsvLayoutOf(text);
    CsvRecordLines seen;
    bool first_row = true;
    std::size_t pos = 0;
    std::size_t line_number = 0;
    std::vector<std::string> cells;
    while (pos < text.size()) {
        const std::size_t row_line = line_number + 1;
        if (!NextCsvRow(text, pos, line_number, layout.separator, cells, error)) return 0;
        if (IsBlankRow(cells)) continue;
        const bool header = first_row && cells[0] == "record";
        first_row = false;
        if (header) {
            layout.header_cells = cells.size();
            continue;
        }
        if (!ReadCsvRow({cells, row_line, LineAt(row_line)}, layout, seen, out, error)) return 0;
    }
    return EveryCsvRecord(seen, error) ? 1 : 0;
}

}  // namespace quorvel
