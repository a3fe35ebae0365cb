// SPDX-License-Identifier: MIT
// A channel's synthesizer programming sequence and its 256-byte ChannelBlock.
#pragma once

#include <array>
#include <cstdint>

#include "image/layout.hpp"

namespace quorvel {

inline constexpr std::size_t kSequenceRows = 8;
inline constexpr std::size_t kSequenceColumns = 16;

// 8 rows x 16 columns; the byte of row r, column c at index 16 r + c.
using SynthSequence = std::array<std::uint8_t, kSequenceRows * kSequenceColumns>;

// The highest RC code and the number of entries of the RC code table.
std::int16_t RcCodeCount();

// The 8-bit code of an RC code: the table entry for 1..35, 0 for anything else.
std::uint8_t RcCodeByte(std::int16_t rc);

// The dividers found for the frequencies of one build, so that a frequency
// that comes again (a tune-up record copied from the RX column, a channel
// whose TX and RX are equal) is searched once. The search depends on the
// frequency alone, so the result is the same.
struct DividerMemo {
    struct Entry {
        double mhz;
        std::uint32_t r;
        std::uint16_t n;
    };
    Entry entries[4 * kChannelCount];
    std::size_t count = 0;
};

// Builds the sequence for a channel's TX and RX frequencies (MHz) and RC code
// byte into seq. A frequency that is not above zero once in Hz (NaN included)
// gets no search and R = N = 0. Returns 0 when seq was built, -1 when a
// reference divider is beyond its field (seq is then left as it was).
std::int32_t BuildSynthSequence(double tx_mhz, double rx_mhz, std::uint8_t rc_code_byte, SynthSequence& seq,
                                DividerMemo* memo = nullptr);

// Writes ChannelBlock index (0..7) of block from seq and the constant rows.
void CopyChannelBlock(std::size_t index, TableBlockBytes block, const SynthSequence& seq);

}  // namespace quorvel
