// SPDX-License-Identifier: MIT
// Timings of the band plot (`make bench`): the synthesizer's offset across
// the band, against its anchor, the 2001 divider searches it is made of,
// timed in the same run; and the whole SVG and PNG of a plan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "median_reporter.hpp"
#include "files/plan_rows.hpp"
#include "image/divider_search.hpp"
#include "image/image_builder.hpp"
#include "plot/band_figures.hpp"
#include "plot/band_plot.hpp"

namespace {

using namespace quorvel;

// The anchor: the searches alone, at the curve's 2001 frequencies.
void BM_CurveSearchesAlone(benchmark::State& state) {
    for (auto _ : state) {
        // The last index, 2000 of the 2001 points, gives 28000000 + 2000000 Hz, so the grid runs
        // from 28 to 30 MHz in 1 kHz steps, both ends included.
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(plot::kCurvePoints); ++k) {
            const double mhz = static_cast<double>(28000000 + 1000 * k) / 1000000.0;
            benchmark::DoNotOptimize(SearchSynthDividers(mhz * 1000000.0));
        }
    }
}
BENCHMARK(BM_CurveSearchesAlone)->Unit(benchmark::kMillisecond);

void BM_BandOffsetCurve(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plot::BandOffsetCurve());
}
BENCHMARK(BM_BandOffsetCurve)->Unit(benchmark::kMillisecond);

// The frequencies are spread so that every channel stays inside 28 to 30 MHz: at i = 7 the memory
// record gets 29.75, 29.875 and 29, and the tune-up record 29.5 twice.
EpromImage BenchImage() {
    ChannelPlan plan;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        plan.memory[i] = {28.0 + 0.25 * static_cast<double>(i), 29.0 + 0.125 * static_cast<double>(i),
                          static_cast<std::int16_t>(1 + 4 * i)};
        plan.tuneup[i] = {28.1 + 0.2 * static_cast<double>(i), 28.1 + 0.2 * static_cast<double>(i), 0};
    }
    EpromImage image{};
    BuildImage(image, plan);
    return image;
}

void BM_BandSvg(benchmark::State& state) {
    // Built ahead of the loop, so the picture's time leaves out the image build.
    const EpromImage image = BenchImage();
    for (auto _ : state) benchmark::DoNotOptimize(plot::BandSvg(image));
}
BENCHMARK(BM_BandSvg)->Unit(benchmark::kMillisecond);

void BM_BandPng(benchmark::State& state) {
    const EpromImage image = BenchImage();
    std::vector<std::uint8_t> png;
    std::string error;
    // Checked before the timed loop. A skipped benchmark yields no median, so At gives -1 for it
    // and Summary leaves the PNG line out.
    if (!plot::PngAvailable()) {
        state.SkipWithError("this build has no cairo");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(plot::BandPng(image, png, error));
}
BENCHMARK(BM_BandPng)->Unit(benchmark::kMillisecond);

// The console report, and after it each median against its target.
class TargetReporter : public MedianReporter {
public:
    // The names given to At must match the registered functions: a mismatch reads as -1 and its
    // line silently disappears. Medians exist only when the benchmarks run with repetitions.
    // Values come in each benchmark's own unit, so the 100.0 limit relies on the kMillisecond
    // registrations.
    void Summary() const {
        std::printf("\nMedians against their targets:\n");
        const double curve = At("BM_BandOffsetCurve"), searches = At("BM_CurveSearchesAlone");
        if (curve >= 0) {
            std::printf("%-52s %9.3f ms  (target < 100 ms: %s)\n", "BandOffsetCurve, 2001 points", curve,
                        curve < 100.0 ? "met" : "NOT met");
        }
        // Strictly above zero, as it is the divisor: a curve of 30 ms over searches of 24 ms
        // prints 1.25. If a filter left the curve out, the ratio prints as 0.00.
        if (searches > 0) {
            std::printf("%-52s %9.3f ms  (curve / searches: %.2f)\n", "  anchor: its 2001 divider searches alone",
                        searches, curve >= 0 ? curve / searches : 0.0);
        }
        const double svg = At("BM_BandSvg"), png = At("BM_BandPng");
        if (svg >= 0) std::printf("%-52s %9.3f ms  (curve included)\n", "BandSvg, a plan's whole picture", svg);
        if (png >= 0) std::printf("%-52s %9.3f ms  (curve included)\n", "BandPng, the same painted by cairo", png);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the library's own flags out of argv, so whatever remains is
    // unknown and ends the program before any timing.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, during which ReportRuns collects the medians.
    reporter.Summary();
    benchmark::Shutdown();
    return 0;
}
