// SPDX-License-Identifier: MIT
// Texts from files on their way to a terminal or a page: control characters
// escaped, and only true UTF-8 passed as UTF-8 (an overlong form, a
// surrogate or a code past U+10FFFF is bytes of an 8-bit set).
#include <gtest/gtest.h>

#include <string>

#include "files/terminal_text.hpp"

namespace quorvel {
namespace {

struct TextCase {
    const char* name;
    std::string text;
    std::string escaped;  // EscapeControls
    std::string utf8;     // EscapeControlsToUtf8
};

TEST(TerminalText, ControlsAreEscapedAndOnlyTrueUtf8PassesAsIt) {
    const TextCase cases[] = {
        {"plain", "28.000 MHz", "28.000 MHz", "28.000 MHz"},
        {"UTF-8 of two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"escape, bell, DEL", "\x1b[2J\a\x7f", "\\x1b[2J\\x07\\x7f", "\\x1b[2J\\x07\\x7f"},
        {"C1 as UTF-8 and as a byte",
         "\xc2\x9b"
         "2J \x9b",
         "\\xc2\\x9b2J \\x9b", "\\xc2\\x9b2J \\x9b"},
        {"Latin-1 letters", "caf\xe9", "caf\xe9", "caf\xc3\xa9"},
        {"overlong three bytes", "\xe0\x91\xa5", "\xe0\\x91\xa5", "\xc3\xa0\\x91\xc2\xa5"},
        {"overlong four bytes", "\xf0\x80\xa0\xa0", "\xf0\\x80\xa0\xa0", "\xc3\xb0\\x80\xc2\xa0\xc2\xa0"},
        {"surrogate", "\xed\xa0\xbd", "\xed\xa0\xbd", "\xc3\xad\xc2\xa0\xc2\xbd"},
        {"past U+10FFFF", "\xf4\x90\xa0\xa0", "\xf4\\x90\xa0\xa0", "\xc3\xb4\\x90\xc2\xa0\xc2\xa0"},
        {"cut short at the end", "ok\xe2\x82", "ok\xe2\\x82", "ok\xc3\xa2\\x82"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeControls(c.text), c.escaped);
        EXPECT_EQ(EscapeControlsToUtf8(c.text), c.utf8);
        // Escaping again changes nothing.
        EXPECT_EQ(EscapeControls(EscapeControls(c.text)), c.escaped);
    }
}

}  // namespace
}  // namespace quorvel
