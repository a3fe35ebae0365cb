// SPDX-License-Identifier: MIT
// Turns a ChannelPlan into the two generated regions of an image.
#pragma once

#include <cstdint>
#include <string_view>

#include "image/layout.hpp"

namespace quorvel {

// The notice of this build (a build setting).
std::string_view DefaultNotice();

// Builds the TableBlock of one array of the plan (the memory channels or the
// tune-up records): ChannelBlocks, texts, notice and tables. rc codes are taken
// through RcCodeByte when with_rc_codes, else the code byte is 0.
struct DividerMemo;
void BuildTableBlock(TableBlock& block, const std::array<ChannelRecord, kChannelCount>& records, bool with_rc_codes,
                     std::string_view notice, DividerMemo* memo = nullptr);

// Rewrites image bytes 0x2000-0x3ABF from the memory channels and
// 0x6000-0x7ABF from the tune-up records, and no others. notice is cut to 255
// bytes. Always returns 0.
int BuildImage(EpromImage& image, const ChannelPlan& plan, std::string_view notice = DefaultNotice());

}  // namespace quorvel
