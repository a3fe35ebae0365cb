// SPDX-License-Identifier: MIT
// The band and RC codes that the range check accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/layout.hpp"

namespace quorvel {

// 28.0 <= mhz <= 30.0, compared exactly; NaN fails.
inline bool FrequencyInRange(double mhz) {
    return !(mhz > static_cast<double>(kHighestMHz)) && mhz >= static_cast<double>(kLowestMHz);
}

// 1 <= rc <= highest RC code.
bool RcCodeInRange(std::int16_t rc);

// The four values of a plan row: a memory channel's TX, RX and RC, and the
// tune-up frequency of the record with the same number.
enum class PlanColumn { kTx, kRx, kRc, kTuneup };
const char* ColumnName(PlanColumn column);  // "TX", "RX", "RC", "Tuneup"

// One value of the plan that fails the check.
struct RangeFailure {
    std::size_t record = 0;
    PlanColumn column = PlanColumn::kTx;
    double value = 0.0;
};

// Every failing value, memory channels first (TX, RX, RC of each in turn),
// then the tune-up frequencies.
std::vector<RangeFailure> PlanRangeFailures(const ChannelPlan& plan);

}  // namespace quorvel
