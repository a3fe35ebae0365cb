// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/synth_sequence.hpp"

namespace quorvel {
namespace {

using Rows = std::array<std::array<std::uint8_t, 16>, 8>;

SynthSequence FromRows(const Rows& rows) {
    SynthSequence seq{};
    for (std::size_t r = 0; r < 8; ++r)
        for (std::size_t c = 0; c < 16; ++c) seq[16 * r + c] = rows[r][c];
    return seq;
}

// TX = RX = 29.000 MHz, RC code 1 (code byte 9).
const Rows k29MHzRc1 = {{
    {0x00, 0xE1, 0x62, 0x63, 0x64, 0x65, 0x06, 0x27, 0x28, 0x29, 0x2A, 0x4B, 0x0C, 0x0D, 0x0E, 0x0F},
    {0x00, 0x61, 0xE2, 0x63, 0xE4, 0x65, 0x06, 0x27, 0x28, 0x29, 0x2A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
    {0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x06, 0xA7, 0xA8, 0xA9, 0xAA, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
    {0x00, 0x61, 0xE2, 0xE3, 0x64, 0xE5, 0x06, 0x27, 0x28, 0x29, 0x2A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
    {0xE0, 0x01, 0xE2, 0xE3, 0xE4, 0xE5, 0x06, 0x27, 0x28, 0x29, 0x2A, 0x0B, 0x8C, 0x0D, 0x0E, 0x0F},
    {0x60, 0x01, 0x62, 0x63, 0x64, 0x65, 0x06, 0xA7, 0x28, 0xA9, 0x2A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
    {0x60, 0x01, 0xE2, 0xE3, 0xE4, 0xE5, 0x06, 0xA7, 0xA8, 0xA9, 0xAA, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
    {0x61, 0x02, 0x63, 0x64, 0x65, 0x66, 0x07, 0xA8, 0xA9, 0xAA, 0xAB, 0x0C, 0x8D, 0x0E, 0x0F, 0x10},
}};

// The bits of a word read back from the matrix, most significant first,
// from sequence position `first` on.
std::uint32_t ReadWord(const SynthSequence& seq, std::size_t first, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::size_t p = first + static_cast<std::size_t>(i);
        value = (value << 1) | ((seq[16 * (p % 8) + p / 8] & 0x80) ? 1u : 0u);
    }
    return value;
}

TEST(BuildSynthSequence, MatrixOf29MHzRc1) {
    SynthSequence seq{};
    ASSERT_EQ(BuildSynthSequence(29.0, 29.0, RcCodeByte(1), seq), 0);
    EXPECT_EQ(seq, FromRows(k29MHzRc1));
    EXPECT_EQ(ReadWord(seq, 16, 32), 0x5A1A4A1Au);
    EXPECT_EQ(ReadWord(seq, 56, 16), 10019u);
}

TEST(BuildSynthSequence, TuneUpRecordDiffersOnlyInTheRcColumn) {
    SynthSequence seq{};
    ASSERT_EQ(BuildSynthSequence(29.0, 29.0, 0, seq), 0);
    Rows rows = k29MHzRc1;
    rows[4][12] = 0x0C;
    rows[7][12] = 0x0D;
    EXPECT_EQ(seq, FromRows(rows));
}

TEST(BuildSynthSequence, DifferentTxAndRxWithRc35) {
    SynthSequence seq{};
    ASSERT_EQ(BuildSynthSequence(28.0, 30.0, RcCodeByte(35), seq), 0);
    EXPECT_EQ(ReadWord(seq, 16, 32), 0x5BF84BD8u);
    EXPECT_EQ(ReadWord(seq, 56, 16), 0x2CBBu);  // N_tx 11,451
    EXPECT_EQ(ReadWord(seq, 72, 16), 0x2F8Au);  // N_rx 12,170
    EXPECT_EQ(ReadWord(seq, 96, 8), 0x9Cu);
    for (std::size_t row = 0; row < 8; ++row) {
        const bool set = row == 0 || row == 3 || row == 4 || row == 5;
        EXPECT_EQ((seq[16 * row + 12] & 0x80) != 0, set) << "row " << row;
    }
}

TEST(BuildSynthSequence, FixedColumnsAreTheSameForEveryChannel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double tx, rx;
        std::int16_t rc;
    } cases[] = {{29.0, 29.0, 1}, {28.0, 30.0, 35}, {28.5, 29.001, 17},
                 {0.0, 0.0, 0},   {-5.0, nan, 36},  {1e300, 29.0, 2}};
    const std::uint8_t col0[8] = {0x00, 0x00, 0x00, 0x00, 0xE0, 0x60, 0x60, 0x61};
    const std::uint8_t col1[8] = {0xE1, 0x61, 0x61, 0x61, 0x01, 0x01, 0x01, 0x02};
    for (const auto& c : cases) {
        SynthSequence seq{};
        ASSERT_EQ(BuildSynthSequence(c.tx, c.rx, RcCodeByte(c.rc), seq), 0);
        for (std::size_t row = 0; row < 8; ++row) {
            EXPECT_EQ(seq[16 * row + 0], col0[row]) << c.tx << " row " << row;
            EXPECT_EQ(seq[16 * row + 1], col1[row]) << c.tx << " row " << row;
            for (std::size_t col : {6u, 13u, 14u, 15u}) {
                EXPECT_EQ(seq[16 * row + col], col + (row == 7 ? 1 : 0)) << c.tx << " col " << col;
            }
        }
    }
}

TEST(BuildSynthSequence, FrequencyNotAboveZeroGetsZeroDividers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double f : {0.0, -0.0, -29.0, nan}) {
        SynthSequence seq{};
        seq.fill(0xAA);
        ASSERT_EQ(BuildSynthSequence(f, f, 0, seq), 0) << f;
        EXPECT_EQ(ReadWord(seq, 16, 32), 0x50004000u) << f;
        EXPECT_EQ(ReadWord(seq, 56, 32), 0u) << f;
    }
}

TEST(CopyChannelBlock, InterleavesSequenceAndConstantRows) {
    SynthSequence seq{};
    ASSERT_EQ(BuildSynthSequence(29.0, 29.0, RcCodeByte(1), seq), 0);
    TableBlock block;
    block.fill(0xFF);
    CopyChannelBlock(3, block, seq);
    const std::uint8_t first_row[32] = {0x00, 0xE1, 0x62, 0x63, 0x64, 0x65, 0x06, 0x27, 0x28, 0x29, 0x2A,
                                        0x4B, 0x0C, 0x0D, 0x0E, 0x0F, 0x12, 0x13, 0x12, 0x13, 0x16, 0x17,
                                        0x16, 0x17, 0x1A, 0x1B, 0x1A, 0x1B, 0x1E, 0x1F, 0x1E, 0x1F};
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(block[768 + i], first_row[i]) << i;
    // Row 7 of the constant rows ends the block.
    EXPECT_EQ(block[768 + 7 * 32 + 31], 0x13);
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t c = 16; c < 32; ++c) EXPECT_GE(block[768 + 32 * r + c], 0x10);
    }
    // Nothing outside ChannelBlock 3.
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i < 768 || i >= 1024) {
            ASSERT_EQ(block[i], 0xFF) << i;
        }
    }
}

TEST(RcCodeByte, TableAndOutsideCodes) {
    const std::uint8_t table[35] = {9,   15,  18,  30,  27,  33,  43,  51,  36,  54,  68,  71,
                                    78,  123, 95,  106, 65,  101, 114, 142, 187, 249, 180, 222,
                                    243, 149, 235, 178, 197, 177, 141, 159, 175, 225, 156};
    EXPECT_EQ(RcCodeCount(), 35);
    for (std::int16_t k = 1; k <= 35; ++k) EXPECT_EQ(RcCodeByte(k), table[k - 1]) << k;
    for (std::int16_t k : {0, 36, -1, -32768, 32767}) EXPECT_EQ(RcCodeByte(k), 0) << k;
}

}  // namespace
}  // namespace quorvel
