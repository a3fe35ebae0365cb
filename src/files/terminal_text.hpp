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

}  // namespace quorvel
