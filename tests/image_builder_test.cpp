// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "image/image_builder.hpp"
#include "image/modulation_tables.hpp"
#include "image/synth_sequence.hpp"
#include "image/text_values.hpp"

namespace quorvel {
namespace {

// The 8 bytes of a slot: the text, its NUL, then 0xFF.
std::vector<std::uint8_t> Slot(const std::string& text) {
    std::vector<std::uint8_t> slot(text.begin(), text.end());
    slot.push_back(0);
    slot.resize(8, 0xFF);
    return slot;
}

std::vector<std::uint8_t> Bytes(const EpromImage& image, std::size_t offset, std::size_t count) {
    return {image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + count)};
}

ChannelPlan SamplePlan() {
    ChannelPlan plan;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        plan.memory[i] = {28.0 + 0.25 * static_cast<double>(i), 29.0 + 0.125 * static_cast<double>(i),
                          static_cast<std::int16_t>(1 + 4 * i)};
        const double tune = 28.1 + 0.2 * static_cast<double>(i);
        plan.tuneup[i] = {tune, tune, 0};
    }
    return plan;
}

EpromImage RandomImage(unsigned seed) {
    std::mt19937 rng(seed);
    EpromImage image;
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());
    return image;
}

TEST(BuildImage, ChangesOnlyTheTwoTableBlocks) {
    const EpromImage before = RandomImage(7);
    EpromImage image = before;
    BuildImage(image, SamplePlan());
    for (std::size_t i = 0; i < kImageSize; ++i) {
        const std::size_t in_half = i % kHalfSize;
        const bool generated = in_half >= kTableBlockOffset && in_half < kTableBlockOffset + kTableBlockSize;
        if (!generated) {
            ASSERT_EQ(image[i], before[i]) << "offset " << i;
        }
    }
}

// A plan full of repeated frequencies (as "Copy From RX" and equal TX and RX
// make them), NaN and zero among them: a build searches each value once.
ChannelPlan RepeatingPlan() {
    ChannelPlan plan;
    const double values[] = {29.0, 28.5, 29.0, -0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 28.5, 30.0};
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        plan.memory[i] = {values[i], values[7 - i], static_cast<std::int16_t>(i + 1)};
        plan.tuneup[i] = {values[7 - i], values[7 - i], 0};
    }
    return plan;
}

// Every region of each built half holds what the layout says it holds.
TEST(BuildImage, EveryRegionOfABuiltHalf) {
    for (const ChannelPlan& plan : {SamplePlan(), RepeatingPlan()}) {
        EpromImage image = RandomImage(3);
        BuildImage(image, plan, "NOTICE");
        TableBlock tables{};
        BuildModulationTables(tables);
        BuildSineTable(tables);
        for (std::size_t half : {kModemHalf, kTuneupHalf}) {
            const auto& records = half == kModemHalf ? plan.memory : plan.tuneup;
            const std::size_t block = half + kTableBlockOffset;
            for (std::size_t n = 0; n < kChannelCount; ++n) {
                SynthSequence seq{};
                BuildSynthSequence(records[n].tx, records[n].rx, half == kModemHalf ? RcCodeByte(records[n].rc) : 0,
                                   seq);
                TableBlock expected{};
                CopyChannelBlock(n, expected, seq);
                const std::size_t at = kChannelBlocksOffset + kChannelBlockSize * n;
                EXPECT_EQ(Bytes(image, block + at, kChannelBlockSize),
                          std::vector<std::uint8_t>(expected.begin() + static_cast<long>(at),
                                                    expected.begin() + static_cast<long>(at + kChannelBlockSize)))
                    << "half " << half << " block " << n;
                EXPECT_EQ(Bytes(image, TextSlotOffset(half, n, kTxSlot), 8), Slot(FrequencyText(records[n].tx)));
                EXPECT_EQ(Bytes(image, TextSlotOffset(half, n, kRxSlot), 8), Slot(FrequencyText(records[n].rx)));
                EXPECT_EQ(Bytes(image, TextSlotOffset(half, n, kRcSlot), 8), Slot(RcCodeText(records[n].rc)));
            }
            EXPECT_EQ(Bytes(image, block + kModTablesOffset, kModTablesSize),
                      std::vector<std::uint8_t>(tables.begin() + kModTablesOffset,
                                                tables.begin() + kModTablesOffset + kModTablesSize));
            EXPECT_EQ(
                Bytes(image, block + kSineOffset, kSineSize),
                std::vector<std::uint8_t>(tables.begin() + kSineOffset, tables.begin() + kSineOffset + kSineSize));
            EXPECT_EQ(Bytes(image, block + kBlankOffset, kBlankSize), std::vector<std::uint8_t>(kBlankSize, 0xFF));
            std::vector<std::uint8_t> notice = {'N', 'O', 'T', 'I', 'C', 'E', 0};
            notice.resize(kNoticeSize, 0xFF);
            EXPECT_EQ(Bytes(image, block + kNoticeOffset, kNoticeSize), notice);
        }
    }
}

TEST(BuildImage, TextSlotsOfAMemoryChannel) {
    ChannelPlan plan;
    plan.memory[2] = {29.5, 28.25, 12};
    EpromImage image{};
    BuildImage(image, plan);
    EXPECT_EQ(Bytes(image, 0x3A00 + 24 * 2, 24),
              (std::vector<std::uint8_t>{'2', '9', '.', '5',  '0', '0', 0,   0xFF, '2', '8',  '.',  '2',
                                         '5', '0', 0,   0xFF, ' ', ' ', '1', '2',  0,   0xFF, 0xFF, 0xFF}));
}

TEST(BuildImage, PlanOfZerosStillBuildsEverything) {
    EpromImage first{};
    EpromImage second = RandomImage(11);
    BuildImage(first, ChannelPlan{});
    BuildImage(second, ChannelPlan{});
    for (std::size_t half : {kModemHalf, kTuneupHalf}) {
        const std::size_t block = half + kTableBlockOffset;
        EXPECT_EQ(Bytes(first, block, kTableBlockSize), Bytes(second, block, kTableBlockSize));
        for (std::size_t n = 0; n < kChannelCount; ++n) {
            EXPECT_EQ(Bytes(first, TextSlotOffset(half, n, kTxSlot), 8), Slot(" 0.000"));
            EXPECT_EQ(Bytes(first, TextSlotOffset(half, n, kRxSlot), 8), Slot(" 0.000"));
            EXPECT_EQ(Bytes(first, TextSlotOffset(half, n, kRcSlot), 8), Slot("   0"));
        }
    }
    EXPECT_EQ(first[0x2000 + kSineOffset + 64], 254);
}

TEST(BuildImage, RcCodesOutsideTheTableKeepTheirText) {
    const struct {
        std::int16_t rc;
        const char* text;
    } cases[] = {{36, "  36"}, {0, "   0"}, {-1, "65535"}};
    for (const auto& c : cases) {
        ChannelPlan plan = SamplePlan();
        plan.memory[5].rc = c.rc;
        EpromImage image{};
        BuildImage(image, plan);
        EXPECT_EQ(Bytes(image, TextSlotOffset(kModemHalf, 5, kRcSlot), 8), Slot(c.text)) << c.rc;
        // Column 12 of the sequence (block offsets 32 r + 12) carries no code bit.
        for (std::size_t r = 0; r < 8; ++r) {
            EXPECT_EQ(image[0x2000 + 256 * 5 + 32 * r + 12] & 0x80, 0) << c.rc << " row " << r;
        }
    }
}

TEST(BuildImage, TuneUpTextsAndSharedTables) {
    EpromImage image{};
    BuildImage(image, SamplePlan());
    for (std::size_t n = 0; n < kChannelCount; ++n) {
        EXPECT_EQ(Bytes(image, TextSlotOffset(kTuneupHalf, n, kTxSlot), 8),
                  Bytes(image, TextSlotOffset(kTuneupHalf, n, kRxSlot), 8));
        EXPECT_EQ(Bytes(image, TextSlotOffset(kTuneupHalf, n, kRcSlot), 8), Slot("   0"));
    }
    EXPECT_EQ(Bytes(image, 0x2000 + 0x0800, 0x1200), Bytes(image, 0x6000 + 0x0800, 0x1200));
}

TEST(BuildImage, TablesDoNotDependOnThePlan) {
    EpromImage a{};
    EpromImage b{};
    BuildImage(a, SamplePlan());
    BuildImage(b, ChannelPlan{});
    for (std::size_t block : {0x2000u, 0x6000u}) {
        EXPECT_EQ(Bytes(a, block + kModTablesOffset, kModTablesSize),
                  Bytes(b, block + kModTablesOffset, kModTablesSize));
        EXPECT_EQ(Bytes(a, block + kSineOffset, kSineSize), Bytes(b, block + kSineOffset, kSineSize));
    }
}

TEST(BuildImage, SamePlanSameBytes) {
    EpromImage a = RandomImage(1);
    EpromImage b = a;
    BuildImage(a, SamplePlan());
    BuildImage(b, SamplePlan());
    BuildImage(b, SamplePlan());
    EXPECT_EQ(a, b);
}

// A memo kept from an earlier build of the plan gives the bytes of a fresh
// build, with no search at all (the benchmarks' floor stands on it); one
// kept from another plan still searches what it lacks.
TEST(BuildImage, KeptSearchResultsGiveTheSameBytes) {
    const ChannelPlan sample = SamplePlan(), repeating = RepeatingPlan();
    for (const ChannelPlan& plan : {std::cref(sample), std::cref(repeating)}) {
        EpromImage fresh{};
        BuildImage(fresh, plan);
        DividerMemo memo;
        EpromImage kept{};
        BuildImage(kept, plan, DefaultNotice(), memo);
        const std::size_t searched = memo.count;
        BuildImage(kept, plan, DefaultNotice(), memo);
        if (&plan == &sample) {
            EXPECT_EQ(memo.count, searched);  // (a NaN is never found again)
        }
        EXPECT_EQ(kept, fresh);
    }
    DividerMemo other;
    EpromImage image{}, fresh{};
    BuildImage(image, RepeatingPlan(), DefaultNotice(), other);
    BuildImage(image, SamplePlan(), DefaultNotice(), other);
    BuildImage(fresh, SamplePlan());
    EXPECT_EQ(image, fresh);
}

TEST(BuildImage, NoticeIsCutTo255Bytes) {
    EpromImage image{};
    BuildImage(image, ChannelPlan{}, std::string(400, 'N'));
    for (std::size_t block : {0x2000u, 0x6000u}) {
        EXPECT_EQ(Bytes(image, block + kNoticeOffset, 255), std::vector<std::uint8_t>(255, 'N'));
        EXPECT_EQ(image[block + kNoticeOffset + 255], 0);
        EXPECT_EQ(image[block + kTextAreaOffset], ' ');  // text area untouched by the notice
    }
}

TEST(BuildImage, ExtremeValuesStayInsideTheirSlots) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {inf,       -inf,     std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300,
                             1234.5678, -123.456, std::numeric_limits<double>::max(),       5e-324};
    for (double v : values) {
        ChannelPlan plan;
        for (auto& rec : plan.memory) rec = {v, -v, std::numeric_limits<std::int16_t>::min()};
        for (auto& rec : plan.tuneup) rec = {v, v, 0};
        EpromImage image = RandomImage(5);
        const EpromImage before = image;
        BuildImage(image, plan);
        for (std::size_t half : {kModemHalf, kTuneupHalf}) {
            for (std::size_t n = 0; n < kChannelCount; ++n) {
                for (std::size_t slot : {kTxSlot, kRxSlot, kRcSlot}) {
                    const std::size_t at = TextSlotOffset(half, n, slot);
                    const std::string text = SlotText(image, at);
                    ASSERT_LE(text.size(), 7u) << v;
                    for (std::size_t i = at + text.size() + 1; i < at + 8; ++i) ASSERT_EQ(image[i], 0xFF) << v;
                }
            }
        }
        EXPECT_EQ(Bytes(image, 0x3AC0, 0x540), Bytes(before, 0x3AC0, 0x540)) << v;
    }
}

}  // namespace
}  // namespace quorvel
