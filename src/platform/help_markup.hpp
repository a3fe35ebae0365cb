// SPDX-License-Identifier: MIT
// The character level of the help file's HTML, beneath the parser in
// help_document.cpp: its bytes as characters (UTF-8, else Latin-1), entities,
// and the tags with their attributes. Not part of the document's interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform::help {

void AppendUtf8(std::string& out, char32_t cp);

// Control characters would draw as boxes: all but the white space become
// U+FFFD, as does a NUL.
char32_t Shown(char32_t cp);

// One character at pos, advancing pos. A byte that does not begin a valid
// UTF-8 sequence (overlong, surrogate, cut short) is that byte as Latin-1.
char32_t DecodeChar(std::string_view in, std::size_t& pos);

inline bool IsSpace(char32_t cp) { return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f'; }
inline bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The character of the entity at in[pos] == '&', advancing pos past it; none
// (pos unchanged) when it is no entity, and the '&' is then text.
std::optional<char32_t> DecodeEntity(std::string_view in, std::size_t& pos);

// Text with its entities as characters.
std::string DecodeText(std::string_view in);

// Runs of white space as one space, none at either end.
std::string CollapseSpaces(std::string_view text);

// The position of needle in haystack from pos, ASCII letters in any case.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t pos);

struct Attribute {
    std::string name;   // lower case
    std::string value;  // entities decoded
};

struct Tag {
    std::string name;  // lower case
    bool end = false;
    std::vector<Attribute> attributes;

    const std::string* Find(std::string_view attribute) const {
        for (const Attribute& a : attributes) {
            if (a.name == attribute) return &a.value;
        }
        return nullptr;
    }
};

// The attributes between a tag's name and its '>' (body excludes the '>').
std::vector<Attribute> ParseAttributes(std::string_view body);

}  // namespace quorvel::platform::help
