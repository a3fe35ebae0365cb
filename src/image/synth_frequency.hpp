// SPDX-License-Identifier: MIT
// The frequency a channel's divider words make, read back from its
// ChannelBlock: what the radio transmits or receives on, as against what the
// plan asked for and what the divider search aimed at. (A few lines each, so
// they live here whole.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "image/layout.hpp"
#include "image/single_rounding.hpp"

namespace quorvel {

// The divider fields of a ChannelBlock's sequence.
struct ChannelWords {
    std::uint32_t reference_word = 0;  // 0x5000 | R_rx in the high half, 0x4000 | R_tx in the low half
    std::uint32_t r_tx = 0;            // the reference word's 14-bit TX field
    std::uint32_t r_rx = 0;            // its 12-bit RX field
    std::uint16_t n_tx = 0;
    std::uint16_t n_rx = 0;
};

namespace synth_frequency_detail {

// The constants as integers: every one is a whole number of hertz (the
// divisor a whole number), so the output frequency is the rational
// (32 N ref - (32 ref + clock) R) / (32 R).
inline constexpr std::int64_t kRef = static_cast<std::int64_t>(kReferenceHz);
inline constexpr std::int64_t kClock = static_cast<std::int64_t>(kClockHz);
inline constexpr std::int64_t kDivisor = static_cast<std::int64_t>(kClockDivisor);
static_assert(kRef == kReferenceHz && kClock == kClockHz && kDivisor == kClockDivisor);
static_assert(static_cast<double>(kDivisor * kRef + kClock) / static_cast<double>(kDivisor) ==
              kDerived.synth_offset_hz);

// The bits placed from sequence position `first` on, most significant first:
// bit 7 of the block byte at row p mod 8, column p div 8.
inline std::uint32_t WordAt(const EpromImage& image, std::size_t block, std::size_t first, std::size_t bits) {
    std::uint32_t word = 0;
    for (std::size_t p = first; p < first + bits; ++p) word = word << 1 | image[block + 32 * (p % 8) + p / 8] >> 7;
    return word;
}

}  // namespace synth_frequency_detail

// The words ChannelBlock `record` (0..7) of the half at `half` (kModemHalf or
// kTuneupHalf) carries, from bit 7 of each byte at its sequence position.
inline ChannelWords ReadChannelWords(const EpromImage& image, std::size_t half, std::size_t record) {
    using synth_frequency_detail::WordAt;
    const std::size_t block = half + kTableBlockOffset + kChannelBlocksOffset + kChannelBlockSize * record;
    ChannelWords w;
    w.reference_word = WordAt(image, block, 16, 32);
    w.r_tx = w.reference_word & 0x3FFF;
    w.r_rx = (w.reference_word >> 16) & 0x0FFF;
    w.n_tx = static_cast<std::uint16_t>(WordAt(image, block, 56, 16));
    w.n_rx = static_cast<std::uint16_t>(WordAt(image, block, 72, 16));
    return w;
}

// What the synthesizer makes from R and N, in Hz: N x reference / R less the
// synthesizer offset (reference + clock / 32), the exact rational rounded once
// to double. NaN for R = 0, which divides nothing. (Every R and N of an image
// is a field of at most 16 bits.)
inline double SynthOutputHz(std::uint16_t r, std::uint16_t n) {
    using namespace synth_frequency_detail;
    if (r == 0) return std::numeric_limits<double>::quiet_NaN();
    // With R and N below 2^16 the numerator's magnitude is below 2^46 and the
    // denominator below 2^21: both are exact doubles, and the one division
    // rounds the exact quotient.
    const std::int64_t num =
        kDivisor * static_cast<std::int64_t>(n) * kRef - (kDivisor * kRef + kClock) * static_cast<std::int64_t>(r);
    const std::int64_t den = kDivisor * static_cast<std::int64_t>(r);
    return static_cast<double>(num) / static_cast<double>(den);
}

}  // namespace quorvel
