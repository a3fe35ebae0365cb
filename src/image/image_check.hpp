// SPDX-License-Identifier: MIT
// Reading an image back: the plan its text areas carry, its named regions,
// and region-by-region comparisons of two images.
#pragma once

#include <string>
#include <vector>

#include "image/layout.hpp"
#include "image/range_check.hpp"

namespace quorvel {

// The plan as the editor reads it from an image: Open, then Ok with nothing
// changed (each slot's text through the field conversions; a tune-up
// record's TX text gives both its frequencies).
ChannelPlan PlanFromImage(const EpromImage& image);

// The notice text of a half: its bytes up to the NUL (at most 255 of them).
std::string NoticeFromImage(const EpromImage& image, std::size_t half);

// What a region holds, so that code tells regions apart without reading
// their display names.
enum class RegionKind {
    kCode,          // the code image
    kChannelBlock,  // one of the eight ChannelBlocks
    kModulationTables,
    kFill,  // the 0xFF fill between the tables
    kSineTable,
    kNotice,
    kTextSlot,  // a TX, RX or RC text of a record
    kZeroTail,  // behind the TableBlock: zero bytes
    kFillTail,  // behind the TableBlock: 0xFF bytes
};

// A named run of image bytes.
struct Region {
    std::string name;  // "modem ChannelBlock 2", "tune-up text 3 RX", "modem code image", ...
    RegionKind kind = RegionKind::kCode;
    std::size_t offset = 0;
    std::size_t size = 0;
    bool generated = false;  // written by the builder
    std::size_t half = 0;
    std::size_t record = 0;  // for ChannelBlocks and text slots
};

// Every region of the image, in address order: per half the code image, the
// eight ChannelBlocks, the modulation tables, the 0xFF fill, the sine table,
// the notice, the 24 text slots, the zero tail and the fill tail.
const std::vector<Region>& ImageRegions();

struct RegionDifference {
    const Region* region = nullptr;
    std::size_t count = 0;  // bytes that differ
    std::size_t first = 0;  // image offsets of the first and last of them
    std::size_t last = 0;
};

// The regions in which a and b differ, in address order.
std::vector<RegionDifference> CompareImages(const EpromImage& a, const EpromImage& b);

// A value of a plan that the image's texts cannot carry: its text reads back
// as another value, from which the builder makes other bytes. An image built
// with it fails the rebuild from its own texts (what verify checks).
struct TextFailure {
    std::size_t record = 0;
    PlanColumn column = PlanColumn::kTx;
    double value = 0.0;      // the plan's value
    std::string text;        // the image's text for it
    double read_back = 0.0;  // what that text reads as
};

// Every such value of plan, memory channels first (TX, RX, RC of each in
// turn), then the tune-up frequencies. Empty exactly when the image built from
// plan rebuilds from its own texts to the same bytes.
std::vector<TextFailure> PlanTextFailures(const ChannelPlan& plan);
// The same, built in the caller's image: on return built holds plan's bytes
// over what it held. A build that checks its plan first makes it there, so
// that the check takes no image of its own, and gives the divider searches'
// memo that its own build then takes the results from.
struct DividerMemo;  // synth_sequence.hpp
std::vector<TextFailure> PlanTextFailures(const ChannelPlan& plan, EpromImage& built, DividerMemo& memo);

}  // namespace quorvel
