// SPDX-License-Identifier: MIT
#include "cli/inspect_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/cli_support.hpp"
#include "image/image_builder.hpp"
#include "image/image_check.hpp"
#include "image/range_check.hpp"
#include "image/text_values.hpp"

namespace quorvel::cli {

std::string HexOffset(std::size_t offset) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04zX", offset);
    return buf;
}

namespace {

// The trimmed text of a slot, as a table shows it.

}  // namespace

// ---- verify ------------------------------------------------------------------

std::vector<Finding> VerifyFindings(const EpromImage& image, const IoResult& read, bool with_json,
                                    const ConfiguredCode* code) {
    std::vector<Finding> findings;
    // The JSON of a finding is made only when it is asked for.
    auto add = [&](std::string text, const auto& make_json) {
        findings.push_back({std::move(text), with_json ? make_json() : Json()});
    };
    if (read.bytes != kImageSize || read.longer) {
        const std::string size = read.longer ? "more than 32768" : std::to_string(read.bytes);
        add("the file holds " + size + " bytes, not 32768", [&] {
            return Json{{"kind", "size"}, {"bytes", read.longer ? Json(nullptr) : Json(read.bytes)}};
        });
    }
    // The code areas. The builder never writes them, so the rebuild below
    // cannot tell a failed code image load (the area left 0xFF) from a good one.
    for (const Region& r : ImageRegions()) {
        if (r.kind != RegionKind::kCode) continue;
        const auto area = image.begin() + static_cast<std::ptrdiff_t>(r.offset);
        const std::size_t last = r.offset + r.size - 1;
        if (std::all_of(area, area + static_cast<std::ptrdiff_t>(r.size), [](std::uint8_t b) { return b == 0xFF; })) {
            add(r.name + ": blank, all " + std::to_string(r.size) + " bytes are 0xFF (" + HexOffset(r.offset) + ".." +
                    HexOffset(last) + ")",
                [&] {
                    return Json{{"kind", "blank_code"}, {"region", r.name}, {"first", r.offset}, {"last", last}};
                });
        }
        if (!code) continue;
        const bool modem = r.half == kModemHalf;
        const std::string& own = modem ? code->modem : code->tuneup;
        const std::string& other = modem ? code->tuneup : code->modem;
        const auto own_area = code->loaded.begin() + static_cast<std::ptrdiff_t>(r.offset);
        const auto other_area = code->loaded.begin() + static_cast<std::ptrdiff_t>(modem ? kTuneupHalf : kModemHalf);
        std::size_t count = 0, first = 0, differ_last = 0;
        for (std::size_t i = 0; i < r.size; ++i) {
            if (area[i] == own_area[i]) continue;
            if (count++ == 0) first = r.offset + i;
            differ_last = r.offset + i;
        }
        if (count == 0) continue;
        // The classic mistake: the two code images loaded into each other's half.
        const bool swapped = std::equal(area, area + static_cast<std::ptrdiff_t>(r.size), other_area);
        const std::string other_what = modem ? "tune-up code image" : "modem code image";
        add(r.name + ": " + (swapped ? "holds the " + other_what + " " + Quote(other) + ": " : "") +
                std::to_string(count) + " byte(s) differ from " + Quote(own) + " (" + HexOffset(first) + ".." +
                HexOffset(differ_last) + ")",
            [&] {
                return Json{{"kind", "code"},
                            {"region", r.name},
                            {"file", JsonText(own)},
                            {"count", count},
                            {"first", first},
                            {"last", differ_last},
                            {"holds", swapped ? Json(JsonText(other)) : Json(nullptr)}};
            });
    }
    // What the builder makes from the plan the image carries, with its own notice.
    const ChannelPlan plan = PlanFromImage(image);
    EpromImage rebuilt = image;
    BuildImage(rebuilt, plan, NoticeFromImage(image, kModemHalf));
    for (const RegionDifference& d : CompareImages(image, rebuilt)) {
        std::string context;
        if (d.region->kind == RegionKind::kChannelBlock) {
            // The texts the block should have been built from.
            const std::size_t h = d.region->half, n = d.region->record;
            context = " for TX " + Quote(SlotOf(image, h, n, kTxSlot)) + ", RX " + Quote(SlotOf(image, h, n, kRxSlot)) +
                      (h == kModemHalf ? ", RC " + Quote(SlotOf(image, h, n, kRcSlot)) : "");
        }
        add(d.region->name + ": " + std::to_string(d.count) + " byte(s) differ from the rebuild" + context + " (" +
                HexOffset(d.first) + ".." + HexOffset(d.last) + ")",
            [&] {
                return Json{{"kind", "region"}, {"region", d.region->name}, {"offset", d.region->offset},
                            {"count", d.count}, {"first", d.first},         {"last", d.last}};
            });
    }
    // The bytes behind each TableBlock, as a code-image load leaves them.
    for (const Region& r : ImageRegions()) {
        const bool zero_tail = r.kind == RegionKind::kZeroTail;
        if (!zero_tail && r.kind != RegionKind::kFillTail) continue;
        const std::uint8_t want = zero_tail ? 0x00 : 0xFF;
        std::size_t count = 0, first = 0, last = 0;
        for (std::size_t i = r.offset; i < r.offset + r.size; ++i) {
            if (image[i] == want) continue;
            if (count++ == 0) first = i;
            last = i;
        }
        if (count) {
            add(r.name + ": " + std::to_string(count) + " byte(s) are not " + (zero_tail ? "0x00" : "0xFF") + " (" +
                    HexOffset(first) + ".." + HexOffset(last) + ")",
                [&] {
                    return Json{
                        {"kind", "tail"}, {"region", r.name}, {"count", count}, {"first", first}, {"last", last}};
                });
        }
    }
    for (const RangeFailure& f : PlanRangeFailures(plan)) {
        const std::string record =
            (f.column == PlanColumn::kTuneup ? "tune-up " : "memory ") + std::to_string(f.record);
        add("out of range: " + record + ", " + ColumnName(f.column) + ", " + ShortestText(f.value), [&] {
            return Json{{"kind", "range"},
                        {"record", record},
                        {"column", ColumnName(f.column)},
                        {"value", std::isfinite(f.value) ? Json(f.value) : Json(ShortestText(f.value))}};
        });
    }
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const std::string tx = SlotOf(image, kTuneupHalf, i, kTxSlot);
        const std::string rx = SlotOf(image, kTuneupHalf, i, kRxSlot);
        if (tx != rx) {
            add("tune-up " + std::to_string(i) + ": TX text " + Quote(tx) + " and RX text " + Quote(rx) + " differ",
                [&] {
                    return Json{{"kind", "tuneup_texts"}, {"record", i}, {"tx", JsonText(tx)}, {"rx", JsonText(rx)}};
                });
        }
    }
    return findings;
}

// ---- show --------------------------------------------------------------------

}  // namespace quorvel::cli
