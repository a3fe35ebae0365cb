// SPDX-License-Identifier: MIT
// Turns a ChannelPlan into the two generated regions of an image.
#pragma once

#include <string_view>

#include "image/layout.hpp"

namespace quorvel {

// The notice of this build (a build setting).
std::string_view DefaultNotice();

// Rewrites image bytes 0x2000-0x3ABF from the memory channels and
// 0x6000-0x7ABF from the tune-up records, and no others. notice is cut to 255
// bytes. A build cannot fail.
void BuildImage(EpromImage& image, const ChannelPlan& plan, std::string_view notice = DefaultNotice());

// The same with the divider searches' results kept in memo across builds: a
// frequency memo already holds is not searched again (the benchmarks time
// the build's own work by it).
struct DividerMemo;  // synth_sequence.hpp
void BuildImage(EpromImage& image, const ChannelPlan& plan, std::string_view notice, DividerMemo& memo);

}  // namespace quorvel
