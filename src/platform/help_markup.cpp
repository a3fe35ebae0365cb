// SPDX-License-Identifier: MIT
#include "platform/help_markup.hpp"

#include <algorithm>
#include <cstdint>

namespace quorvel::platform::help {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct NamedEntity {
    std::string_view name;
    char32_t cp;
};
// The entities a hand-written help page uses; an unknown one stays as text.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},    {"nbsp", 0xA0},
    {"iexcl", 0xA1},   {"cent", 0xA2},    {"pound", 0xA3},   {"yen", 0xA5},      {"sect", 0xA7},    {"copy", 0xA9},
    {"laquo", 0xAB},   {"shy", 0xAD},     {"reg", 0xAE},     {"deg", 0xB0},      {"plusmn", 0xB1},  {"sup2", 0xB2},
    {"sup3", 0xB3},    {"micro", 0xB5},   {"para", 0xB6},    {"middot", 0xB7},   {"raquo", 0xBB},   {"frac14", 0xBC},
    {"frac12", 0xBD},  {"frac34", 0xBE},  {"iquest", 0xBF},  {"Auml", 0xC4},     {"Eacute", 0xC9},  {"Ouml", 0xD6},
    {"times", 0xD7},   {"Uuml", 0xDC},    {"szlig", 0xDF},   {"agrave", 0xE0},   {"aacute", 0xE1},  {"auml", 0xE4},
    {"ccedil", 0xE7},  {"egrave", 0xE8},  {"eacute", 0xE9},  {"ouml", 0xF6},     {"divide", 0xF7},  {"uuml", 0xFC},
    {"Omega", 0x3A9},  {"mu", 0x3BC},     {"ndash", 0x2013}, {"mdash", 0x2014},  {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bull", 0x2022},  {"hellip", 0x2026}, {"euro", 0x20AC},  {"trade", 0x2122},
    {"larr", 0x2190},  {"uarr", 0x2191},  {"rarr", 0x2192},  {"darr", 0x2193},   {"minus", 0x2212}, {"ne", 0x2260},
    {"le", 0x2264},    {"ge", 0x2265},
};

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t Shown(char32_t cp) {
    if (cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f') return cp;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return kReplacement;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

char32_t DecodeChar(std::string_view in, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    }
    if (length != 0 && pos + length <= in.size()) {
        bool ok = true;
        for (std::size_t i = 1; i < length && ok; ++i) {
            ok = (byte(pos + i) & 0xC0) == 0x80;
            cp = (cp << 6) | (byte(pos + i) & 0x3F);
        }
        if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            pos += length;
            return cp;
        }
    }
    ++pos;
    return lead;
}

std::optional<char32_t> DecodeEntity(std::string_view in, std::size_t& pos) {
    std::size_t i = pos + 1;
    if (i < in.size() && in[i] == '#') {
        ++i;
        const bool hex = i < in.size() && (in[i] == 'x' || in[i] == 'X');
        if (hex) ++i;
        const std::size_t digits_start = i;
        std::uint32_t value = 0;
        bool too_big = false;
        for (; i < in.size(); ++i) {
            const char c = in[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) break;
            // Every digit is read; the value stops growing once it is out of range.
            if (!too_big) value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (value > 0x10FFFF) too_big = true;
        }
        if (i == digits_start) return std::nullopt;
        if (i < in.size() && in[i] == ';') ++i;
        pos = i;
        if (too_big || value == 0) return kReplacement;
        return Shown(value);
    }
    const std::size_t name_start = i;
    while (i < in.size() && i - name_start < 8 && IsAsciiAlnum(in[i])) ++i;
    if (i >= in.size() || in[i] != ';') return std::nullopt;
    const std::string_view name = in.substr(name_start, i - name_start);
    for (const NamedEntity& e : kEntities) {
        if (e.name == name) {
            pos = i + 1;
            return e.cp;
        }
    }
    return std::nullopt;
}

std::string DecodeText(std::string_view in) {
    std::string out;
    std::size_t pos = 0;
    while (pos < in.size()) {
        if (in[pos] == '&') {
            if (const auto cp = DecodeEntity(in, pos)) {
                AppendUtf8(out, *cp);
                continue;
            }
            out.push_back('&');
            ++pos;
            continue;
        }
        AppendUtf8(out, Shown(DecodeChar(in, pos)));
    }
    return out;
}

std::string CollapseSpaces(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (IsSpace(static_cast<unsigned char>(c))) {
            space = !out.empty();
        } else {
            if (space) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
    }
    return out;
}

std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t pos) {
    const auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(pos), haystack.end(), needle.begin(),
                                needle.end(), [](char a, char b) { return Lower(a) == Lower(b); });
    return it == haystack.end() ? std::string_view::npos : static_cast<std::size_t>(it - haystack.begin());
}

std::vector<Attribute> ParseAttributes(std::string_view body) {
    std::vector<Attribute> attributes;
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < body.size() && (IsSpace(static_cast<unsigned char>(body[i])) || body[i] == '/')) ++i;
    };
    while (true) {
        skip_space();
        if (i >= body.size()) break;
        const std::size_t name_start = i;
        while (i < body.size() && !IsSpace(static_cast<unsigned char>(body[i])) && body[i] != '=' && body[i] != '/') {
            ++i;
        }
        Attribute a;
        for (std::size_t k = name_start; k < i; ++k) a.name.push_back(Lower(body[k]));
        while (i < body.size() && IsSpace(static_cast<unsigned char>(body[i]))) ++i;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && IsSpace(static_cast<unsigned char>(body[i]))) ++i;
            std::size_t value_start = i;
            std::size_t value_end;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                const char quote = body[i];
                value_start = i + 1;
                value_end = body.find(quote, value_start);
                if (value_end == std::string_view::npos) value_end = body.size();  // ends with the tag
                i = std::min(body.size(), value_end + 1);
            } else {
                while (i < body.size() && !IsSpace(static_cast<unsigned char>(body[i]))) ++i;
                value_end = i;
            }
            a.value = DecodeText(body.substr(value_start, value_end - value_start));
        }
        if (i == name_start) ++i;  // a lone '=': step over it
        if (!a.name.empty()) attributes.push_back(std::move(a));
    }
    return attributes;
}

}  // namespace quorvel::platform::help
