// Timings of the divider search and the whole image build (`make bench`).
#include <benchmark/benchmark.h>

#include "image/divider_search.hpp"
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

// The same search on each candidate loop: 1 scalar, 2 SSE2, 3 AVX2.
void BM_FindSynthDividersPath(benchmark::State& state) {
    SetSearchPath(static_cast<SearchPath>(state.range(0)));
    BM_FindSynthDividers(state);
    SetSearchPath(SearchPath::kAuto);
}
BENCHMARK(BM_FindSynthDividersPath)->Arg(1)->Arg(2)->Arg(3);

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

}  // namespace

BENCHMARK_MAIN();
