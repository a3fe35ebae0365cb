// SPDX-License-Identifier: MIT
// Rounding to single precision and from it to integers, defined for every
// input, and the fixed constants of the synthesizer with those derived from
// them: what the search, the modulation tables and the plan checksum share.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvel {

inline constexpr double kReferenceHz = 10245000.0;
inline constexpr double kClockHz = 14318180.0;
inline constexpr float kClockDivisor = 32.0f;

// The constants derived from the fixed ones. Both are exact doubles, so they
// are computed once, at compile time.
struct DerivedConstants {
    double synth_offset_hz;  // reference + clock / 32 = 10,692,443.125 Hz
    double angle_step;       // 2 x 3.141593 / 128 (six-decimal pi, as the firmware expects)
};
constexpr DerivedConstants InitDerivedConstants() {
    return {kReferenceHz + kClockHz / static_cast<double>(kClockDivisor), 2.0 * 3.141593 / 128.0};
}
inline constexpr DerivedConstants kDerived = InitDerivedConstants();
static_assert(kDerived.synth_offset_hz == 10692443.125);
static_assert(kDerived.angle_step == 0.049087390625);

// A double rounded to single precision. Values beyond the largest single
// become infinities, as the hardware does, without the conversion that C++
// leaves undefined for them.
constexpr float ToSingle(double value) {
    constexpr double kOverflow = 0x1.ffffffp127;  // halfway past the largest single
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A value truncated toward zero to a 64-bit integer, defined for every input:
// NaN gives 0 and a value beyond the 64-bit range saturates there.
constexpr std::int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();  // 2^63
    if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Rounds a single to a 32-bit integer: halves go up for x >= 0, negative
// values truncate toward zero. Defined for every input: NaN gives 0 and a
// value whose double lies beyond the 64-bit range saturates there before its
// low 32 bits are taken.
constexpr std::int32_t RoundToLong(float x) {
    const std::int64_t wide = TruncateToInt64(static_cast<double>(x) * 2.0);  // the product is exact
    // Low 32 bits, made even by adding one to an odd value, halved. Unsigned
    // arithmetic keeps the wrap at 2^31 defined.
    std::uint32_t t = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide));
    if (t & 1u) t += 1u;
    return static_cast<std::int32_t>(t) / 2;
}

}  // namespace quorvel
