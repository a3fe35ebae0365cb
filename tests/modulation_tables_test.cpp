// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <numeric>

#include "image/modulation_tables.hpp"

namespace quorvel {
namespace {

TableBlock Tables() {
    TableBlock block;
    block.fill(0xFF);
    BuildModulationTables(block);
    BuildSineTable(block);
    return block;
}

std::uint8_t Sample(const TableBlock& b, std::size_t table, std::size_t k) {
    return b[kModTablesOffset + kModTableLength * table + k];
}

TEST(ModulationTables, FirstSamples) {
    const TableBlock b = Tables();
    const struct {
        std::size_t table;
        std::uint8_t samples[8];
    } cases[] = {
        {0, {44, 208, 220, 57, 29, 189, 233, 77}},
        {4, {212, 40, 53, 223, 194, 26, 72, 235}},
        {10, {212, 44, 46, 212, 206, 44, 58, 212}},
        {15, {44, 212, 210, 44, 50, 212, 198, 44}},
    };
    for (const auto& c : cases)
        for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(Sample(b, c.table, k), c.samples[k]) << c.table << "/" << k;
    for (std::size_t t = 0; t < 16; ++t) EXPECT_EQ(Sample(b, t, 0), (t >= 4 && t <= 11) ? 212 : 44) << t;
}

TEST(ModulationTables, SumsAndRanges) {
    const TableBlock b = Tables();
    const struct {
        std::size_t table;
        int sum, low, high;
    } cases[] = {
        {0, 16384, 9, 247},   {1, 16384, 9, 247},   {2, 16382, 23, 233},  {3, 16386, 23, 233},
        {4, 16384, 9, 247},   {5, 16384, 9, 247},   {6, 16382, 23, 233},  {7, 16386, 23, 233},
        {8, 16386, 23, 233},  {9, 16386, 23, 233},  {10, 16384, 44, 212}, {11, 16384, 44, 212},
        {12, 16382, 23, 233}, {13, 16382, 23, 233}, {14, 16384, 44, 212}, {15, 16384, 44, 212},
    };
    int total = 0;
    for (const auto& c : cases) {
        const auto first = b.begin() + static_cast<long>(kModTablesOffset + 128 * c.table);
        EXPECT_EQ(std::accumulate(first, first + 128, 0), c.sum) << c.table;
        EXPECT_EQ(*std::min_element(first, first + 128), c.low) << c.table;
        EXPECT_EQ(*std::max_element(first, first + 128), c.high) << c.table;
        total += std::accumulate(first, first + 128, 0);
    }
    EXPECT_EQ(total, 262144);
}

TEST(SineTable, EntriesSumAndRange) {
    const TableBlock b = Tables();
    const std::uint8_t first[8] = {128, 131, 134, 137, 140, 143, 146, 150};
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(b[kSineOffset + k], first[k]) << k;
    EXPECT_EQ(b[kSineOffset + 64], 254);
    EXPECT_EQ(b[kSineOffset + 128], 128);
    EXPECT_EQ(b[kSineOffset + 192], 2);
    const auto begin = b.begin() + static_cast<long>(kSineOffset);
    EXPECT_EQ(std::accumulate(begin, begin + 256, 0), 32768);
    EXPECT_EQ(*std::min_element(begin, begin + 256), 2);
    EXPECT_EQ(*std::max_element(begin, begin + 256), 254);
}

TEST(ModulationTables, WriteOnlyTheirRanges) {
    const TableBlock b = Tables();
    for (std::size_t i = 0; i < b.size(); ++i) {
        const bool mod = i >= kModTablesOffset && i < kModTablesOffset + kModTablesSize;
        const bool sine = i >= kSineOffset && i < kSineOffset + kSineSize;
        if (!mod && !sine) {
            ASSERT_EQ(b[i], 0xFF) << i;
        }
    }
}

TEST(CombinePhase, FourPhases) {
    // a - b, -a - b, -a + b, a + b, each divided by 1.5.
    EXPECT_EQ(CombinePhase(0.75f, 0.0f, 0), 0.5f);
    EXPECT_EQ(CombinePhase(0.75f, 0.75f, 1), -1.0f);
    EXPECT_EQ(CombinePhase(0.0f, 0.75f, 2), 0.5f);
    EXPECT_EQ(CombinePhase(0.75f, 0.75f, 3), 1.0f);
}

TEST(StoreSample, ScalesRoundsAndCentres) {
    TableBlock b;
    b.fill(0);
    StoreSample(0.0f, 0, b);
    StoreSample(1.0f, 1, b);
    StoreSample(-1.0f, 2047, b);
    StoreSample(0.5f / 126.0f, 5, b);  // exactly half a step above 128 rounds up
    EXPECT_EQ(b[kModTablesOffset + 0], 128);
    EXPECT_EQ(b[kModTablesOffset + 1], 254);
    EXPECT_EQ(b[kModTablesOffset + 2047], 2);
    EXPECT_EQ(b[kModTablesOffset + 5], 129);
}

}  // namespace
}  // namespace quorvel
