// SPDX-License-Identifier: MIT
// The console report of a Google Benchmark program that keeps each
// benchmark's median, for the summary against its targets printed after it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quorvel {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    // The median of benchmark name ("BM_Name", or "BM_Name/argument" for one
    // registered with an argument), in its unit; -1 when it did not run.
    double At(const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace quorvel
