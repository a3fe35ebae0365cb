// SPDX-License-Identifier: MIT
// A weighted sum over the channel plan, taken before and after the Frequency
// Selection dialog: when the two differ, the document counts as modified.
#pragma once

#include <cstdint>

#include "image/layout.hpp"

namespace quorvel {

// The sum is kept in single precision and its integer part taken before the
// factor 1000, so a change that moves the sum by less than the distance to the
// next integer goes unnoticed; the comparison only ever pairs two checksums of
// the same run.
std::int32_t PlanChecksum(const ChannelPlan& plan);

}  // namespace quorvel
