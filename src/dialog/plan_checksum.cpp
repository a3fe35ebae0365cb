// SPDX-License-Identifier: MIT
#include "dialog/plan_checksum.hpp"

#include "image/single_rounding.hpp"

namespace quorvel {
namespace {

void AddRecords(float& sum, const std::array<ChannelRecord, kChannelCount>& records) {
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const ChannelRecord& rec = records[i];
        sum = ToSingle(static_cast<double>(sum) + static_cast<double>(i + 1) * rec.tx);
        sum = ToSingle(static_cast<double>(sum) + static_cast<double>(i + 8) * rec.rx);
        // The RC weight is formed in 16-bit arithmetic: its low 16 bits, signed.
        const auto weighted = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<int>(i + 16) * rec.rc)));
        sum = ToSingle(static_cast<double>(sum) + weighted);
    }
}

}  // namespace

std::int32_t PlanChecksum(const ChannelPlan& plan) {
    float sum = 0.0f;
    AddRecords(sum, plan.memory);
    AddRecords(sum, plan.tuneup);
    const auto whole = static_cast<std::uint32_t>(static_cast<std::uint64_t>(TruncateToInt64(sum)));
    return static_cast<std::int32_t>(whole * 1000u);
}

}  // namespace quorvel
