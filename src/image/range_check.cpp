// SPDX-License-Identifier: MIT
#include "image/range_check.hpp"

#include "image/synth_sequence.hpp"

namespace quorvel {

const char* ColumnName(PlanColumn column) {
    switch (column) {
        case PlanColumn::kTx: return "TX";
        case PlanColumn::kRx: return "RX";
        case PlanColumn::kRc: return "RC";
        default: return "Tuneup";
    }
}

bool RcCodeInRange(std::int16_t rc) { return rc >= kLowestRcCode && rc <= RcCodeCount(); }

std::vector<RangeFailure> PlanRangeFailures(const ChannelPlan& plan) {
    std::vector<RangeFailure> failures;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const ChannelRecord& rec = plan.memory[i];
        if (!FrequencyInRange(rec.tx)) failures.push_back({i, PlanColumn::kTx, rec.tx});
        if (!FrequencyInRange(rec.rx)) failures.push_back({i, PlanColumn::kRx, rec.rx});
        if (!RcCodeInRange(rec.rc)) failures.push_back({i, PlanColumn::kRc, static_cast<double>(rec.rc)});
    }
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        if (!FrequencyInRange(plan.tuneup[i].tx)) failures.push_back({i, PlanColumn::kTuneup, plan.tuneup[i].tx});
    }
    return failures;
}

}  // namespace quorvel
