// SPDX-License-Identifier: MIT
// Timings of the divider search and the whole image build (`make bench`).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "median_reporter.hpp"
#include "image/divider_search_internal.hpp"
#include "image/image_builder.hpp"
#include "image/synth_sequence.hpp"

namespace {

using namespace quorvel;

void SearchBand(benchmark::State& state) {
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

// The search across the band on the path chosen here (auto), and forced on
// each path (registered in main, by name, for the paths this processor has).
void BM_FindSynthDividers(benchmark::State& state) { SearchBand(state); }
BENCHMARK(BM_FindSynthDividers);

void FindSynthDividersOn(benchmark::State& state, SearchPath path) {
    const SearchPathScope scope(path);
    SearchBand(state);
}

// The choice itself: the timing that a process makes once it has made kSearchesBeforeTiming searches.
void BM_MeasurePaths(benchmark::State& state) {
    const CpuFeatures cpu = ProcessorFeatures();
    for (auto _ : state) benchmark::DoNotOptimize(MeasurePaths(cpu));
}
BENCHMARK(BM_MeasurePaths)->Unit(benchmark::kMicrosecond);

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

// The frequencies a build of plan searches, in its order: each distinct value
// once (a build searches a frequency that comes again only once), in Hz.
std::vector<double> PlanSearches(const ChannelPlan& plan) {
    std::vector<double> mhz;
    auto add = [&mhz](double f) {
        if (std::find(mhz.begin(), mhz.end(), f) == mhz.end()) mhz.push_back(f);
    };
    for (const auto* records : {&plan.memory, &plan.tuneup}) {
        for (const ChannelRecord& rec : *records) {
            add(rec.tx);
            add(rec.rx);
        }
    }
    std::vector<double> hz;
    for (double f : mhz) hz.push_back(f * static_cast<double>(1000000.0f));  // as the build forms it
    return hz;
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

// The build on a forced path (registered in main for the timed candidates).
void BuildImageOn(benchmark::State& state, SearchPath path) {
    const SearchPathScope scope(path);
    TimeBuild(state, BenchPlan(false));
}

// The plan's searches and nothing else, on a path: the floor's first part.
void PlanSearchesOn(benchmark::State& state, SearchPath path) {
    const SearchPathScope scope(path);
    const std::vector<double> hz = PlanSearches(BenchPlan(false));
    for (auto _ : state) {
        for (double f : hz) {
            std::uint32_t r;
            std::uint16_t n;
            FindSynthDividers(f, &r, &n);
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(n);
        }
    }
    state.counters["searches"] = static_cast<double>(hz.size());
}

// The build with every search's result already given: the byte work alone,
// the floor's second part.
void BM_BuildImageResultsGiven(benchmark::State& state) {
    const ChannelPlan plan = BenchPlan(false);
    EpromImage image{};
    DividerMemo memo;
    BuildImage(image, plan, DefaultNotice(), memo);  // fills memo
    for (auto _ : state) {
        BuildImage(image, plan, DefaultNotice(), memo);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildImageResultsGiven)->Unit(benchmark::kMicrosecond);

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

// The console report, and after it each median against its target.
class TargetReporter : public MedianReporter {
public:
    static constexpr SearchPath kForcedPaths[] = {SearchPath::kScalar, SearchPath::kSse2, SearchPath::kAvx2,
                                                  SearchPath::kAvx2Fma, SearchPath::kPhase};

    void Summary() const {
        std::printf("\nMedians against their targets:\n");
        const double build = At("BM_BuildImage"), limit = At("BM_VectorDivisionLimit");
        if (build >= 0) {
            std::printf("%-52s %9.2f us  (target < 20 us: %s)\n", "BuildImage", build,
                        build < 20.0 ? "met" : "NOT met");
        }
        if (limit >= 0) {
            std::printf("%-52s %9.2f us  (BuildImage / limit: %.2f)\n",
                        "  limit: 43,712 vector divisions on this machine", limit, build >= 0 ? build / limit : 0.0);
        }
        for (SearchPath path : {SearchPath::kAvx2Fma, SearchPath::kPhase}) {
            const double t = At(std::string("BM_BuildImage/") + SearchPathName(path));
            if (t >= 0)
                std::printf("  %-50s %9.2f us\n",
                            (std::string("BuildImage, search forced ") + SearchPathName(path)).c_str(), t);
        }
        SearchSummary();
        FloorSummary(build);
    }

private:
    // The fastest of the forced runs name/<path>, or -1.
    double FastestForced(const std::string& name, SearchPath* fastest) const {
        double best = -1;
        for (SearchPath path : kForcedPaths) {
            const double t = At(name + "/" + SearchPathName(path));
            if (t >= 0 && (best < 0 || t < best)) {
                best = t;
                *fastest = path;
            }
        }
        return best;
    }

    // The automatic choice against each path forced.
    void SearchSummary() const {
        const double find = At("BM_FindSynthDividers");
        if (find < 0) return;
        const PathChoice& choice = MeasuredChoice();
        std::string timed;
        for (int i = 0; i < choice.timed; ++i) {
            timed += std::string(i ? ", " : "") + SearchPathName(choice.timings[i].path) + " " +
                     std::to_string(static_cast<long>(choice.timings[i].ticks));
        }
        std::printf("%-52s %9.0f ns  (chose %s%s%s)\n", "FindSynthDividers, the path chosen (auto)", find,
                    SearchPathName(choice.path), choice.timed ? "; its timing in ticks: " : ", untimed", timed.c_str());
        for (SearchPath path : kForcedPaths) {
            const double t = At(std::string("BM_FindSynthDividers/") + SearchPathName(path));
            if (t >= 0) std::printf("  %-50s %9.0f ns\n", (std::string("forced ") + SearchPathName(path)).c_str(), t);
        }
        SearchPath fastest = SearchPath::kAuto;
        if (FastestForced("BM_FindSynthDividers", &fastest) >= 0) {
            std::printf("  %-50s %9s     (%s)\n", "fastest forced path", SearchPathName(fastest),
                        fastest == choice.path ? "the one chosen" : "NOT the one chosen");
        }
        const double measure = At("BM_MeasurePaths");
        if (measure >= 0)
            std::printf("%-52s %9.2f us  (once, after a process's first searches)\n", "the choice's timing", measure);
    }

    // BuildImage against what its plan's searches and its byte work take.
    void FloorSummary(double build) const {
        SearchPath fastest = SearchPath::kAuto;
        const double searches = FastestForced("BM_PlanSearches", &fastest);
        const double bytes = At("BM_BuildImageResultsGiven");
        if (build < 0 || searches < 0 || bytes < 0) return;
        const double floor = searches + bytes;
        const std::size_t count = PlanSearches(BenchPlan(false)).size();
        std::printf("%-52s %9.2f us  (%zu distinct searches on %s %.2f us + the bytes %.2f us)\n",
                    "BuildImage's floor from its plan", floor, count, SearchPathName(fastest), searches, bytes);
        std::printf("%-52s %9.2f     (target <= 1.3: %s)\n", "BuildImage / floor", build / floor,
                    build / floor <= 1.3 ? "met" : "NOT met");
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string reason;
    if (!ApplySearchPathSetting(std::getenv(kSearchPathVariable), &reason)) {
        std::fprintf(stderr, "quorvel_bench: %s\n", reason.c_str());
        return 2;
    }
    // Each path this processor has, by name.
    for (SearchPath path :
         {SearchPath::kScalar, SearchPath::kSse2, SearchPath::kAvx2, SearchPath::kAvx2Fma, SearchPath::kPhase}) {
        if (!PathRunsOn(path, ProcessorFeatures())) {
            std::printf("(no %s path on this processor)\n", SearchPathName(path));
            continue;
        }
        const std::string name = SearchPathName(path);
        benchmark::RegisterBenchmark(("BM_FindSynthDividers/" + name).c_str(), FindSynthDividersOn, path);
        benchmark::RegisterBenchmark(("BM_PlanSearches/" + name).c_str(), PlanSearchesOn, path)
            ->Unit(benchmark::kMicrosecond);
        if (path == SearchPath::kAvx2Fma || path == SearchPath::kPhase)
            benchmark::RegisterBenchmark(("BM_BuildImage/" + name).c_str(), BuildImageOn, path)
                ->Unit(benchmark::kMicrosecond);
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summary();
    benchmark::Shutdown();
    return 0;
}
