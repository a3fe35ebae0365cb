// SPDX-License-Identifier: MIT
#include "image/image_check.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "image/image_builder.hpp"
#include "image/synth_sequence.hpp"
#include "image/text_values.hpp"

namespace quorvel {

// Reads a channel plan and notice back out of an image, compares two images region by region, and
// finds plan values whose text in the image does not rebuild the same bytes. A region list made
// once describes both halves, and the comparison's results point into it. The plan check builds an
// image, reads its texts back, rebuilds from them and compares. Where a record differs, it repeats
// the build with one read-back value at a time to name the fields that cause it.
ChannelPlan PlanFromImage(const EpromImage& image) {
    ChannelPlan plan;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        ChannelRecord& rec = plan.memory[i];
        rec.tx = DecimalValue(SlotText(image, TextSlotOffset(kModemHalf, i, kTxSlot)));
        rec.rx = DecimalValue(SlotText(image, TextSlotOffset(kModemHalf, i, kRxSlot)));
        rec.rc = RcCodeValue(SlotText(image, TextSlotOffset(kModemHalf, i, kRcSlot)));
        const double tune = DecimalValue(SlotText(image, TextSlotOffset(kTuneupHalf, i, kTxSlot)));
        // A tune-up record is recovered from its TX text alone: rx takes the same value and rc
        // becomes 0, whatever the RX and RC slots hold.
        plan.tuneup[i] = {tune, tune, 0};
    }
    return plan;
}

// Takes the bytes up to the first NUL, so an empty notice gives an empty string. Without a NUL the
// scan stops after kNoticeMaxLength bytes. half is the half's offset in the image, kModemHalf or
// kTuneupHalf.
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
        // The returned pointer lets the caller set record on the new entry. It must be used at
        // once, since the next push_back may move the vector's elements.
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
        // generated is false for the ranges BuildImage leaves untouched: the code image here and
        // the two tails below.
        add(RegionKind::kCode, "code image", half + kCodeOffset, kCodeSize, false);
        for (std::size_t n = 0; n < kChannelCount; ++n) {
            add(RegionKind::kChannelBlock, "ChannelBlock " + std::to_string(n),
                block + kChannelBlocksOffset + kChannelBlockSize * n, kChannelBlockSize, true)
                ->record = n;
        }
        add(RegionKind::kModulationTables, "modulation tables", block + kModTablesOffset, kModTablesSize, true);
        // Counted as generated because the builder first fills the whole table block with 0xFF and
        // then writes over the other parts.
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

// Built at the first call and kept for the rest of the process, so pointers to its elements, such
// as RegionDifference::region, stay valid.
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
        // memcmp has shown at least one unequal byte, so mismatch finds one and the backward loop
        // below stops at first or later without a bounds test.
        const std::size_t first = static_cast<std::size_t>(std::mismatch(pa, pa + r.size, pb).first - pa);
        std::size_t last = r.size - 1;
        while (pa[last] == pb[last]) --last;
        RegionDifference d;
        d.region = &r;
        // first and last are image offsets, both inclusive. In a region at offset 100 whose bytes
        // 3, 4 and 7 differ, first is 103, last is 107 and count is 3, since equal bytes in
        // between are not counted.
        d.first = r.offset + first;
        d.last = r.offset + last;
        for (std::size_t i = first; i <= last; ++i) d.count += pa[i] != pb[i];
        out.push_back(d);
    }
    return out;
}

namespace {

// Compares representations, not values: 0.0 and -0.0 differ, and a NaN equals another with the
// same bits, which == would deny.
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Tune-up rx and rc count too. PlanFromImage sets them to tx and 0, so a tune-up record holding
// anything else fails here and the byte comparison has to decide.
bool SamePlanBits(const ChannelPlan& a, const ChannelPlan& b) {
    auto same = [](const ChannelRecord& x, const ChannelRecord& y) {
        return SameBits(x.tx, y.tx) && SameBits(x.rx, y.rx) && x.rc == y.rc;
    };
    return std::equal(a.memory.begin(), a.memory.end(), b.memory.begin(), same) &&
           std::equal(a.tuneup.begin(), a.tuneup.end(), b.tuneup.begin(), same);
}

// Whether record n of half differs between a and b, in its ChannelBlock or texts.
bool RecordDiffers(const EpromImage& a, const EpromImage& b, std::size_t half, std::size_t n) {
    for (const RegionDifference& d : CompareImages(a, b)) {
        const Region& r = *d.region;
        // The kind is tested as well as the record number, so that a difference in a table, the
        // notice or a tail is never charged to a record.
        if (r.half == half && r.record == n && (r.kind == RegionKind::kChannelBlock || r.kind == RegionKind::kTextSlot))
            return true;
    }
    return false;
}

// Ties a plan column to the text slot its value is read back from.
struct Field {
    PlanColumn column;
    std::size_t slot;
};

ChannelRecord& RecordOf(ChannelPlan& plan, std::size_t half, std::size_t n) {
    return half == kModemHalf ? plan.memory[n] : plan.tuneup[n];
}

// The field's value in rec, and a setter that puts in another one.
double FieldValue(const ChannelRecord& rec, PlanColumn column) {
    switch (column) {
        case PlanColumn::kRx: return rec.rx;
        case PlanColumn::kRc: return rec.rc;
        // Serves both kTx and kTuneup: a tune-up record is represented by its tx.
        default: return rec.tx;
    }
}
void SetField(ChannelRecord& rec, const ChannelRecord& from, PlanColumn column) {
    switch (column) {
        case PlanColumn::kRx: rec.rx = from.rx; break;
        case PlanColumn::kRc: rec.rc = from.rc; break;
        case PlanColumn::kTuneup: rec = from; break;  // one text gives the record's every value
        default: rec.tx = from.tx; break;
    }
}

}  // namespace

std::vector<TextFailure> PlanTextFailures(const ChannelPlan& plan) {
    EpromImage built{};
    DividerMemo memo;
    return PlanTextFailures(plan, built, memo);
}

// On return built holds the finished image of plan, whether or not there are failures, and memo
// keeps the divider results for later builds. Failures come modem half first, then by record
// number.
std::vector<TextFailure> PlanTextFailures(const ChannelPlan& plan, EpromImage& built, DividerMemo& memo) {
    // Exactly verify's check: build, read the plan back from the texts,
    // rebuild from that and compare.
    BuildImage(built, plan, DefaultNotice(), memo);
    ChannelPlan read = PlanFromImage(built);
    // The builder makes its bytes from the plan and the notice alone: a plan
    // that reads back bit for bit would rebuild the same bytes.
    if (SamePlanBits(read, plan)) return {};
    // Past here the plan is one of the few that fail: the images go on the
    // heap, not in every build's stack.
    const auto rebuilt = std::make_unique<EpromImage>(built);
    // rebuilt began as a copy of built and gets the same default notice, so bytes outside the
    // generated blocks agree and a difference can come only from the plan values.
    BuildImage(*rebuilt, read);
    if (std::memcmp(built.data(), rebuilt->data(), built.size()) == 0) return {};

    static constexpr Field kMemoryFields[] = {
        {PlanColumn::kTx, kTxSlot}, {PlanColumn::kRx, kRxSlot}, {PlanColumn::kRc, kRcSlot}};
    static constexpr Field kTuneupFields[] = {{PlanColumn::kTuneup, kTxSlot}};
    std::vector<TextFailure> failures;
    for (std::size_t half : {kModemHalf, kTuneupHalf}) {
        for (std::size_t n = 0; n < kChannelCount; ++n) {
            if (!RecordDiffers(built, *rebuilt, half, n)) continue;
            const ChannelRecord& original = half == kModemHalf ? plan.memory[n] : plan.tuneup[n];
            const ChannelRecord& back = half == kModemHalf ? read.memory[n] : read.tuneup[n];
            // Both lists hold fields whose value changed in the round trip: to_blame those that
            // alter the record's bytes on their own, changed those that do not.
            std::vector<TextFailure> changed, to_blame;
            for (const Field& f :
                 half == kModemHalf ? std::span<const Field>(kMemoryFields) : std::span<const Field>(kTuneupFields)) {
                TextFailure failure{n, f.column, FieldValue(original, f.column),
                                    SlotText(built, TextSlotOffset(half, n, f.slot)), FieldValue(back, f.column)};
                if (SameBits(failure.value, failure.read_back)) continue;
                // The field to blame is one whose read-back value alone makes other bytes.
                ChannelPlan alone = plan;
                // Everything else stays as in plan. If TX and RX both read back changed but only
                // RX's new value alters the bytes, RX goes to to_blame and TX to changed, which is
                // then dropped.
                SetField(RecordOf(alone, half, n), back, f.column);
                const auto other = std::make_unique<EpromImage>(built);
                BuildImage(*other, alone);
                (RecordDiffers(built, *other, half, n) ? to_blame : changed).push_back(failure);
            }
            // Only the values together make other bytes: each of them is to blame.
            if (to_blame.empty()) to_blame = changed;
            // Never pass a record that fails: blame its first field.
            if (to_blame.empty()) {
                // Reached when no compared field changed, as for a tune-up record whose tx reads
                // back exactly but whose rx was different from it. The reported value and
                // read_back can then be equal.
                const Field f = half == kModemHalf ? kMemoryFields[0] : kTuneupFields[0];
                to_blame.push_back({n, f.column, FieldValue(original, f.column),
                                    SlotText(built, TextSlotOffset(half, n, f.slot)), FieldValue(back, f.column)});
            }
            failures.insert(failures.end(), to_blame.begin(), to_blame.end());
        }
    }
    return failures;
}

}  // namespace quorvel
