#include "files/plan_file.hpp"

#include <vector>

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
    std::string out = "'";
    for (char c : text.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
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

}  // namespace quorvel
