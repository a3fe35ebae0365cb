// Plan files: the channel plan as text, in the layout of the report. Lines
// whose first field is not a number are headings; every other line holds the
// memory number (0..7), TX, RX, RC and the tune-up frequency.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "image/layout.hpp"

namespace quorvel {

inline constexpr std::size_t kPlanFieldCount = 5;
inline constexpr std::size_t kFieldMaxLength = 30;  // as much as an edit field gives
// The most a plan file may hold: a plan is under 1 KB, a spreadsheet's CSV a
// few; anything near this is not a plan (a device, a wrong file).
inline constexpr std::size_t kPlanFileCap = 1 << 20;

struct PlanFile {
    ChannelPlan plan;
    // The texts each value was read from, per memory number: TX, RX, RC, tune-up.
    std::array<std::array<std::string, 4>, kChannelCount> texts;
    std::array<std::size_t, kChannelCount> lines{};         // line of each memory channel
    std::array<std::size_t, kChannelCount> tuneup_lines{};  // line of each tune-up record
};

// Reads a plan. Returns 1 on success; 0 with "line N: what is wrong" (or what
// is missing) in error.
int ParsePlanText(std::string_view text, PlanFile& out, std::string& error);

// Reads the CSV that `quorvel-cli show --format csv` writes: a header line,
// then one row per record, "memory,N,TX,RX,RC,..." and "tuneup,N,TX,...";
// columns after those are ignored, so a spreadsheet may keep the computed
// ones. Every memory and tune-up record 0..7 appears exactly once.
int ParsePlanCsv(std::string_view text, PlanFile& out, std::string& error);

}  // namespace quorvel
