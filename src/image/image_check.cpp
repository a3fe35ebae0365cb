// SPDX-License-Identifier: MIT
#include "image/image_check.hpp"

#include <algorithm>
#include <cstring>

#include "image/text_values.hpp"

namespace quorvel {

ChannelPlan PlanFromImage(const EpromImage& image) {
    ChannelPlan plan;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        ChannelRecord& rec = plan.memory[i];
        rec.tx = DecimalValue(SlotText(image, TextSlotOffset(kModemHalf, i, kTxSlot)));
        rec.rx = DecimalValue(SlotText(image, TextSlotOffset(kModemHalf, i, kRxSlot)));
        rec.rc = RcCodeValue(SlotText(image, TextSlotOffset(kModemHalf, i, kRcSlot)));
        const double tune = DecimalValue(SlotText(image, TextSlotOffset(kTuneupHalf, i, kTxSlot)));
        plan.tuneup[i] = {tune, tune, 0};
    }
    return plan;
}

std::string NoticeFromImage(const EpromImage& image, std::size_t half) {
    const std::size_t start = half + kTableBlockOffset + kNoticeOffset;
    std::size_t end = start;
    while (end < start + kNoticeMaxLength && image[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(image.data() + start), end - start);
}

namespace {

std::vector<Region> MakeRegions() {
    std::vector<Region> regions;
    for (std::size_t half : {kModemHalf, kTuneupHalf}) {
        const std::string h = half == kModemHalf ? "modem " : "tune-up ";
        const std::size_t block = half + kTableBlockOffset;
        auto add = [&](RegionKind kind, std::string name, std::size_t offset, std::size_t size, bool generated) {
            Region r;
            r.name = h + name;
            r.kind = kind;
            r.offset = offset;
            r.size = size;
            r.generated = generated;
            r.half = half;
            regions.push_back(r);
            return &regions.back();
        };
        add(RegionKind::kCode, "code image", half + kCodeOffset, kCodeSize, false);
        for (std::size_t n = 0; n < kChannelCount; ++n) {
            add(RegionKind::kChannelBlock, "ChannelBlock " + std::to_string(n),
                block + kChannelBlocksOffset + kChannelBlockSize * n, kChannelBlockSize, true)
                ->record = n;
        }
        add(RegionKind::kModulationTables, "modulation tables", block + kModTablesOffset, kModTablesSize, true);
        add(RegionKind::kFill, "0xFF fill", block + kBlankOffset, kBlankSize, true);
        add(RegionKind::kSineTable, "sine table", block + kSineOffset, kSineSize, true);
        add(RegionKind::kNotice, "notice", block + kNoticeOffset, kNoticeSize, true);
        const char* slot_names[3] = {"TX", "RX", "RC"};
        const std::size_t slots[3] = {kTxSlot, kRxSlot, kRcSlot};
        for (std::size_t n = 0; n < kChannelCount; ++n) {
            for (int s = 0; s < 3; ++s) {
                add(RegionKind::kTextSlot, "text " + std::to_string(n) + " " + slot_names[s],
                    TextSlotOffset(half, n, slots[s]), kSlotSize, true)
                    ->record = n;
            }
        }
        add(RegionKind::kZeroTail, "zero tail", half + kZeroTailOffset, kZeroTailSize, false);
        add(RegionKind::kFillTail, "fill tail", half + kFillTailOffset, kFillTailSize, false);
    }
    return regions;
}

}  // namespace

const std::vector<Region>& ImageRegions() {
    static const std::vector<Region> regions = MakeRegions();
    return regions;
}

std::vector<RegionDifference> CompareImages(const EpromImage& a, const EpromImage& b) {
    std::vector<RegionDifference> out;
    for (const Region& r : ImageRegions()) {
        const std::uint8_t* pa = a.data() + r.offset;
        const std::uint8_t* pb = b.data() + r.offset;
        // Most regions of two related images are equal: one block compare settles them.
        if (std::memcmp(pa, pb, r.size) == 0) continue;
        const std::size_t first = static_cast<std::size_t>(std::mismatch(pa, pa + r.size, pb).first - pa);
        std::size_t last = r.size - 1;
        while (pa[last] == pb[last]) --last;
        RegionDifference d;
        d.region = &r;
        d.first = r.offset + first;
        d.last = r.offset + last;
        for (std::size_t i = first; i <= last; ++i) d.count += pa[i] != pb[i];
        out.push_back(d);
    }
    return out;
}

}  // namespace quorvel
