// SPDX-License-Identifier: MIT
// Text from a file on its way to a terminal: its control bytes escaped.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// text with every control byte written as \xHH: C0 (0x00 to 0x1F), DEL, and
// the C1 controls (0x80 to 0x9F as single bytes, or U+0080 to U+009F in
// UTF-8), which a terminal would obey (a screen clear, a title, a forged
// line). Valid UTF-8 otherwise passes as it is, so names in any language stay
// readable.
std::string EscapeControls(std::string_view text);

// 'text' with its control bytes escaped, for a message or a line of output
// that quotes a name or a text from a file, safe wherever it is printed.
// Escaping it again (as quorvel-cli's messages are) changes nothing:
// EscapeControls leaves no control byte to escape.
std::string QuotedEscaped(std::string_view text);

// The same characters, each control character (one byte, or one UTF-8
// sequence) replaced by with: for text that must keep its lines and steer no
// terminal, but has no room for escapes.
std::string ReplaceControls(std::string_view text, char with);

// text for a UTF-8 document (a web page): control characters escaped as
// EscapeControls does, and each byte that starts no UTF-8 sequence read as
// Latin-1, the 8-bit set of the image's texts, so that every byte shows as a
// character and the result is UTF-8 throughout.
std::string EscapeControlsToUtf8(std::string_view text);

// Every byte of text read as Latin-1 (its code point is its value), in
// UTF-8: for a text that is not UTF-8 as a whole.
std::string Latin1AsUtf8(std::string_view text);

// The first count characters of text: UTF-8 sequences are not cut, a byte
// that starts none counts as one character.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

}  // namespace quorvel
