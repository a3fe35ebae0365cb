// SPDX-License-Identifier: MIT
// Timings of the divider search and the whole image build (`make bench`).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdio>
#include <map>
#include <string>

#include "image/divider_search_internal.hpp"
#include "image/image_builder.hpp"

namespace {

using namespace quorvel;

void BM_FindSynthDividers(benchmark::State& state) {
    double mhz = 28.0;
    for (auto _ : state) {
        std::uint32_t r;
        std::uint16_t n;
        FindSynthDividers(mhz * 1000000.0, &r, &n);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(n);
        mhz = mhz >= 30.0 ? 28.0 : mhz + 0.001;
    }
}
BENCHMARK(BM_FindSynthDividers);

// The same search on each path: 1 scalar, 2 SSE2, 3 AVX2, 4 AVX2 with FMA, 5 phase filter.
void BM_FindSynthDividersPath(benchmark::State& state) {
    const SearchPathScope scope(static_cast<SearchPath>(state.range(0)));
    BM_FindSynthDividers(state);
}
BENCHMARK(BM_FindSynthDividersPath)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

// Eight channels across the band; the tune-up column its own frequencies, or
// (as "Copy From RX" leaves it) the RX column again.
ChannelPlan BenchPlan(bool tuneup_copied_from_rx) {
    ChannelPlan plan;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        plan.memory[i] = {28.0 + 0.25 * static_cast<double>(i), 29.0 + 0.125 * static_cast<double>(i),
                          static_cast<std::int16_t>(1 + 4 * i)};
        const double tune = tuneup_copied_from_rx ? plan.memory[i].rx : 28.1 + 0.2 * static_cast<double>(i);
        plan.tuneup[i] = {tune, tune, 0};
    }
    return plan;
}

void TimeBuild(benchmark::State& state, const ChannelPlan& plan) {
    EpromImage image{};
    for (auto _ : state) {
        BuildImage(image, plan);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}

void BM_BuildImage(benchmark::State& state) { TimeBuild(state, BenchPlan(false)); }
BENCHMARK(BM_BuildImage)->Unit(benchmark::kMicrosecond);

void BM_BuildImageCopiedRx(benchmark::State& state) { TimeBuild(state, BenchPlan(true)); }
BENCHMARK(BM_BuildImageCopiedRx)->Unit(benchmark::kMicrosecond);

// What the machine allows: the 43,712 single-precision divisions of 32 searches
// (1366 candidates each) at the widest vector division rate, with nothing
// else. The search divides by multiplying and skips most candidates, so it
// beats this.
__attribute__((target("avx2"))) void BM_VectorDivisionLimit(benchmark::State& state) {
    alignas(32) static float steps[kCandidateCount + 2];
    for (std::int32_t k = 0; k < kCandidateCount + 2; ++k) steps[k] = static_cast<float>(kReferenceHz / (2049.0 + k));
    for (auto _ : state) {
        __m256 sum = _mm256_setzero_ps();
        for (int search = 0; search < 32; ++search) {
            const __m256 t = _mm256_set1_ps(4.0e7f + static_cast<float>(search));
            for (std::int32_t k = 0; k < kCandidateCount; k += 8)
                sum = _mm256_add_ps(sum, _mm256_div_ps(t, _mm256_load_ps(steps + k)));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VectorDivisionLimit)->Unit(benchmark::kMicrosecond);

// The console report, keeping each median for the summary with the targets.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Summary() const {
        auto at = [&](const std::string& name) {
            const auto it = medians_.find(name);
            return it == medians_.end() ? -1.0 : it->second;
        };
        std::printf("\nMedians against their targets:\n");
        const double build = at("BM_BuildImage"), limit = at("BM_VectorDivisionLimit");
        if (build >= 0) {
            std::printf("%-52s %9.2f us  (target < 20 us: %s)\n", "BuildImage", build,
                        build < 20.0 ? "met" : "NOT met");
        }
        if (limit >= 0) {
            std::printf("%-52s %9.2f us  (BuildImage / limit: %.2f)\n",
                        "  limit: 43,712 vector divisions on this machine", limit, build >= 0 ? build / limit : 0.0);
        }
        const double find = at("BM_FindSynthDividers");
        if (find >= 0)
            std::printf("%-52s %9.0f ns  (no target of its own)\n", "FindSynthDividers, path chosen by the processor",
                        find);
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summary();
    benchmark::Shutdown();
    return 0;
}
