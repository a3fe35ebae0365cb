// SPDX-License-Identifier: MIT
// The texts of the channel plan: reading a typed or stored text as a number,
// and the texts that the image's text area holds. All of it is independent of
// the process's locale, so an image's bytes are the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The decimal value of a text: leading white space (blank, tab, LF, VT, FF,
// CR) skipped, then an optional sign, digits with an optional decimal point
// and an optional exponent, as far as they go. A text with no number at its
// start gives 0.0; a value beyond the range of a double gives an infinity.
// *used, when given, receives the number of characters taken (0 for none).
double DecimalValue(std::string_view text, std::size_t* used = nullptr);

// The integer value of a text: the same white space skipped, an optional '+'
// or '-', then decimal digits accumulated into 32 bits (wrapping on overflow);
// no digits gives 0. *used as for DecimalValue.
std::int32_t IntegerValue(std::string_view text, std::size_t* used = nullptr);

// An RC code as read from a text: the low 16 bits of its integer value.
std::int16_t RcCodeValue(std::string_view text);

// The text of a TX or RX slot: the value with three decimals, right-aligned in
// six characters ("%6.3f"). A value whose text would exceed the slot's seven
// characters gets the text of at most seven characters that reads back
// nearest to it.
std::string FrequencyText(double mhz);

// The text of an RC slot: the code as an unsigned 16-bit number, right-aligned
// in four characters ("%4u").
std::string RcCodeText(std::int16_t rc);

// A double as the shortest text that reads back as it, for messages.
std::string ShortestText(double value);

// value with `decimals` digits after the point, in any locale.
std::string FixedText(double value, int decimals);

}  // namespace quorvel
