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

struct PlanFile {
    ChannelPlan plan;
    // The texts each value was read from, per memory number: TX, RX, RC, tune-up.
    std::array<std::array<std::string, 4>, kChannelCount> texts;
    std::array<std::size_t, kChannelCount> lines{};  // line number of each memory number
};

// Reads a plan. Returns 1 on success; 0 with "line N: what is wrong" (or what
// is missing) in error.
int ParsePlanText(std::string_view text, PlanFile& out, std::string& error);

}  // namespace quorvel
