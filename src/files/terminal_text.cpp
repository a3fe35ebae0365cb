// SPDX-License-Identifier: MIT
#include "files/terminal_text.hpp"

namespace quorvel {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that starts at text[i], or 0 when none
// does. Only the shortest form of a character from U+0080 to U+10FFFF, and
// no surrogate, is UTF-8: what passes here may be written out as UTF-8.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    unsigned char second_low = 0x80, second_high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) second_low = 0xA0;   // below: an overlong form
        if (lead == 0xED) second_high = 0x9F;  // above: a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) second_low = 0x90;   // below: an overlong form
        if (lead == 0xF4) second_high = 0x8F;  // above: past U+10FFFF
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < second_low || second > second_high) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 0;
    }
    return len;
}

void AppendHex(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The two bytes of a Latin-1 byte c (0x80 to 0xFF) in UTF-8.
void AppendLatin1(std::string& out, unsigned char c) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// Walks text by characters: a UTF-8 sequence, or a single byte where none
// starts. control(i, len) gets each control character (C0, DEL, C1 as a byte
// of an 8-bit set or as U+0080 to U+009F), keep(i, len) every other one.
template <typename Keep, typename Control>
void ByCharacter(std::string_view text, Keep keep, Control control) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : SequenceLength(text, i);
        bool is_control;
        if (len == 0) {  // not UTF-8: a byte of an 8-bit character set, where 0x80 to 0x9F are controls
            len = 1;
            is_control = c < 0xA0;
        } else {
            is_control =
                c < 0x20 || c == 0x7F || (len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        }
        if (is_control)
            control(i, len);
        else
            keep(i, len);
        i += len;
    }
}

}  // namespace

std::string ReplaceControls(std::string_view text, char with) {
    std::string out;
    out.reserve(text.size());
    ByCharacter(
        text, [&](std::size_t i, std::size_t len) { out.append(text.substr(i, len)); },
        [&](std::size_t, std::size_t) { out += with; });
    return out;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0, seen = 0;
    auto step = [&](std::size_t i, std::size_t len) {
        if (seen < count) end = i + len;
        ++seen;
    };
    ByCharacter(text, step, step);
    return text.substr(0, end);
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ByCharacter(
        text, [&](std::size_t i, std::size_t len) { out.append(text.substr(i, len)); },
        [&](std::size_t i, std::size_t len) {
            for (std::size_t k = 0; k < len; ++k) AppendHex(out, static_cast<unsigned char>(text[i + k]));
        });
    return out;
}

std::string EscapeControlsToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ByCharacter(
        text,
        [&](std::size_t i, std::size_t len) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (len == 1 && c >= 0x80) {  // a Latin-1 byte: its code point is its value
                AppendLatin1(out, c);
            } else {
                out.append(text.substr(i, len));
            }
        },
        [&](std::size_t i, std::size_t len) {
            for (std::size_t k = 0; k < len; ++k) AppendHex(out, static_cast<unsigned char>(text[i + k]));
        });
    return out;
}

std::string Latin1AsUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            AppendLatin1(out, c);
    }
    return out;
}

std::string QuotedEscaped(std::string_view text) { return "'" + EscapeControls(text) + "'"; }

}  // namespace quorvel
