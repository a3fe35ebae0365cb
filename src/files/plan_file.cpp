#include "files/plan_file.hpp"

#include <vector>

#include "files/terminal_text.hpp"
#include "image/text_values.hpp"

namespace quorvel {
namespace {

bool IsFieldSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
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

std::string Quoted(std::string_view text) {
    std::string out = "'" + EscapeControls(text.substr(0, 40));
    if (text.size() > 40) out += "...";
    return out + "'";
}

}  // namespace

int ParsePlanText(std::string_view text, PlanFile& out, std::string& error) {
    out = PlanFile{};
    std::array<bool, kChannelCount> seen{};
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

        const std::string where = "line " + std::to_string(line_number) + ": ";
        const char first = fields[0][0];
        if (fields[0].size() != 1 || first < '0' || first >= '0' + static_cast<int>(kChannelCount)) {
            error = where + "memory number " + Quoted(fields[0]) + " is not one of 0 to 7";
            return 0;
        }
        const auto memory = static_cast<std::size_t>(first - '0');
        if (fields.size() != kPlanFieldCount) {
            error = where + "expected 5 fields (memory, TX, RX, RC, tune-up), found " +
                    std::to_string(fields.size());
            return 0;
        }
        if (seen[memory]) {
            error = where + "memory " + std::to_string(memory) + " appears again (first on line " +
                    std::to_string(out.lines[memory]) + ")";
            return 0;
        }
        seen[memory] = true;
        out.lines[memory] = line_number;
        out.tuneup_lines[memory] = line_number;

        std::array<std::string, 4>& texts = out.texts[memory];
        for (std::size_t f = 0; f < texts.size(); ++f) {
            texts[f] = std::string(fields[f + 1].substr(0, kFieldMaxLength));
        }
        ChannelRecord& rec = out.plan.memory[memory];
        rec.tx = DecimalValue(texts[0]);
        rec.rx = DecimalValue(texts[1]);
        rec.rc = RcCodeValue(texts[2]);
        ChannelRecord& tune = out.plan.tuneup[memory];
        tune.tx = DecimalValue(texts[3]);
        tune.rx = tune.tx;
        tune.rc = 0;
    }
    std::string missing;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        if (!seen[i]) missing += (missing.empty() ? "" : ", ") + std::to_string(i);
    }
    if (!missing.empty()) {
        error = "no line for memory " + missing + " (each of 0 to 7 needs one line)";
        return 0;
    }
    return 1;
}

namespace {

// The fields of one CSV line; a field in double quotes may hold commas and
// doubled quotes.
std::vector<std::string> CsvFields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

int ParsePlanCsv(std::string_view text, PlanFile& out, std::string& error) {
    out = PlanFile{};
    std::array<std::size_t, kChannelCount> memory_line{}, tuneup_line{};
    std::size_t pos = 0;
    std::size_t line_number = 0;
    while (pos < text.size()) {
        const std::string_view line = NextLine(text, pos);
        ++line_number;
        std::vector<std::string> fields = CsvFields(line);
        for (std::string& f : fields) {
            const auto first = f.find_first_not_of(" \t");
            f = first == std::string::npos ? std::string() : f.substr(first, f.find_last_not_of(" \t") - first + 1);
        }
        if (fields.size() == 1 && fields[0].empty()) continue;
        if (line_number == 1 && fields[0] == "record") continue;  // the header
        const std::string where = "line " + std::to_string(line_number) + ": ";
        const bool memory = fields[0] == "memory";
        if (!memory && fields[0] != "tuneup") {
            error = where + "the first column must be memory or tuneup, found " + Quoted(fields[0]);
            return 0;
        }
        const std::size_t needed = memory ? 5 : 3;
        if (fields.size() < needed) {
            error = where + "expected at least " + std::to_string(needed) + " columns (" +
                    (memory ? "record, number, TX, RX, RC" : "record, number, TX") + "), found " +
                    std::to_string(fields.size());
            return 0;
        }
        if (fields[1].size() != 1 || fields[1][0] < '0' || fields[1][0] >= '0' + static_cast<int>(kChannelCount)) {
            error = where + "record number " + Quoted(fields[1]) + " is not one of 0 to 7";
            return 0;
        }
        const auto n = static_cast<std::size_t>(fields[1][0] - '0');
        std::size_t& seen = memory ? memory_line[n] : tuneup_line[n];
        if (seen) {
            error = where + fields[0] + " " + std::to_string(n) + " appears again (first on line " +
                    std::to_string(seen) + ")";
            return 0;
        }
        seen = line_number;
        auto field = [&](std::size_t i) { return fields[i].substr(0, kFieldMaxLength); };
        if (memory) {
            out.lines[n] = line_number;
            out.texts[n][0] = field(2);
            out.texts[n][1] = field(3);
            out.texts[n][2] = field(4);
            out.plan.memory[n] = {DecimalValue(out.texts[n][0]), DecimalValue(out.texts[n][1]), RcCodeValue(out.texts[n][2])};
        } else {
            out.tuneup_lines[n] = line_number;
            out.texts[n][3] = field(2);
            const double tune = DecimalValue(out.texts[n][3]);
            out.plan.tuneup[n] = {tune, tune, 0};
        }
    }
    std::string missing;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        if (!memory_line[i]) missing += (missing.empty() ? "memory " : ", memory ") + std::to_string(i);
    }
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        if (!tuneup_line[i]) missing += (missing.empty() ? "tuneup " : ", tuneup ") + std::to_string(i);
    }
    if (!missing.empty()) {
        error = "no row for " + missing + " (each memory and tuneup record 0 to 7 needs one row)";
        return 0;
    }
    return 1;
}

}  // namespace quorvel
