// SPDX-License-Identifier: MIT
// The image's regions, as verify and diff name them, and the comparison of
// two images region by region.
#include <gtest/gtest.h>

#include "image/image_check.hpp"
#include "image/layout.hpp"

namespace quorvel {
namespace {

TEST(ImageRegions, TileTheWholeImage) {
    std::size_t next = 0;
    for (const Region& r : ImageRegions()) {
        EXPECT_EQ(r.offset, next) << r.name;
        next = r.offset + r.size;
    }
    EXPECT_EQ(next, kImageSize);
}

// Each half holds its regions in one order, and a region's kind, record and
// display name agree: code that goes by the kind finds what the name says.
TEST(ImageRegions, KindsFollowTheLayoutAndAgreeWithTheNames) {
    struct Want {
        RegionKind kind;
        std::string name;  // after the half's "modem " or "tune-up "
        std::size_t record;
    };
    std::vector<Want> half;
    half.push_back({RegionKind::kCode, "code image", 0});
    for (std::size_t n = 0; n < kChannelCount; ++n)
        half.push_back({RegionKind::kChannelBlock, "ChannelBlock " + std::to_string(n), n});
    half.push_back({RegionKind::kModulationTables, "modulation tables", 0});
    half.push_back({RegionKind::kFill, "0xFF fill", 0});
    half.push_back({RegionKind::kSineTable, "sine table", 0});
    half.push_back({RegionKind::kNotice, "notice", 0});
    for (std::size_t n = 0; n < kChannelCount; ++n) {
        for (const char* slot : {"TX", "RX", "RC"})
            half.push_back({RegionKind::kTextSlot, "text " + std::to_string(n) + " " + slot, n});
    }
    half.push_back({RegionKind::kZeroTail, "zero tail", 0});
    half.push_back({RegionKind::kFillTail, "fill tail", 0});

    const auto& regions = ImageRegions();
    ASSERT_EQ(regions.size(), 2 * half.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        const bool modem = i < half.size();
        const Want& want = half[i % half.size()];
        EXPECT_EQ(r.kind, want.kind) << r.name;
        EXPECT_EQ(r.name, (modem ? "modem " : "tune-up ") + want.name);
        EXPECT_EQ(r.half, modem ? kModemHalf : kTuneupHalf) << r.name;
        EXPECT_EQ(r.record, want.record) << r.name;
        if (r.kind == RegionKind::kTextSlot) {
            EXPECT_EQ(r.size, kSlotSize) << r.name;
        }
    }
}

// Differences at a region's first and last byte, one inside, and runs with
// equal bytes between them: counted and bounded per region, nothing else named.
TEST(CompareImages, CountsAndBoundsEachRegion) {
    EpromImage a{};
    for (std::size_t i = 0; i < kImageSize; ++i) a[i] = static_cast<std::uint8_t>(i * 7);
    const auto& regions = ImageRegions();
    struct Case {
        std::size_t region;
        std::vector<std::size_t> offsets;  // within the region
    };
    const Case cases[] = {{0, {0}},
                          {1, {kChannelBlockSize - 1}},
                          {2, {0, 5, kChannelBlockSize - 1}},
                          {10, {3}},
                          {regions.size() - 1, {0, regions.back().size - 1}}};
    for (const Case& c : cases) {
        EpromImage b = a;
        const Region& r = regions.at(c.region);
        for (std::size_t off : c.offsets) b[r.offset + off] ^= 0x80;
        const auto diffs = CompareImages(a, b);
        ASSERT_EQ(diffs.size(), 1u) << r.name;
        EXPECT_EQ(diffs[0].region, &r);
        EXPECT_EQ(diffs[0].count, c.offsets.size()) << r.name;
        EXPECT_EQ(diffs[0].first, r.offset + c.offsets.front()) << r.name;
        EXPECT_EQ(diffs[0].last, r.offset + c.offsets.back()) << r.name;
    }
    EXPECT_TRUE(CompareImages(a, a).empty());
}

// The values whose texts cannot carry them, each named alone: a value that
// reads back as another one building the same bytes is no failure, even
// beside one that is.
TEST(PlanTextFailures, NameEachValueWhoseTextRebuildsOtherwise) {
    ChannelPlan plan;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        plan.memory[i] = {28.0 + 0.25 * static_cast<double>(i), 29.0, static_cast<std::int16_t>(i + 1)};
        plan.tuneup[i] = {28.5, 28.5, 0};
    }
    EXPECT_TRUE(PlanTextFailures(plan).empty());

    plan.memory[2].tx = 28.5004;     // "28.500"
    plan.memory[2].rx = 28.0000001;  // "28.000": read back as 28, the same bytes
    plan.memory[5].rc = -1;          // "65535": read back as the same code
    plan.tuneup[3] = {4.9e-324, 4.9e-324, 0};
    const std::vector<TextFailure> failures = PlanTextFailures(plan);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].record, 2u);
    EXPECT_EQ(failures[0].column, PlanColumn::kTx);
    EXPECT_EQ(failures[0].value, 28.5004);
    EXPECT_EQ(failures[0].text, "28.500");
    EXPECT_EQ(failures[0].read_back, 28.5);
    EXPECT_EQ(failures[1].record, 3u);
    EXPECT_EQ(failures[1].column, PlanColumn::kTuneup);
    EXPECT_EQ(failures[1].value, 4.9e-324);
    EXPECT_EQ(failures[1].text, " 0.000");
    EXPECT_EQ(failures[1].read_back, 0.0);
}

}  // namespace
}  // namespace quorvel
