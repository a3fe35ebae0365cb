// SPDX-License-Identifier: MIT
#include "cli/inspect_core.hpp"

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

std::vector<Finding> VerifyFindings(const EpromImage& image, const IoResult& read, bool with_json) {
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
