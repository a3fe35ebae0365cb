// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "image/divider_search.hpp"
#include "image/divider_search_internal.hpp"

namespace quorvel {
namespace {

// Holds the divider search to worked numbers and then to a second, plainly written search. The
// first tests check RoundToLong and EvaluateCandidate on single values, the next run whole
// searches, and PlainSearch then serves as the reference for the different search paths. The later
// tests cover how a path is chosen: from timings, from processor features or from the
// QUORVEL_SEARCH_PATH setting. The path setting and the probe count belong to the whole process,
// so the tests that change the path do it inside a SearchPathScope, which puts the former setting
// back.
struct RoundCase {
    const char* name;
    float x;
    std::int32_t expected;
};

// The 1.5e9 row works out as follows: doubled it is 3000000000, or 0xB2D05E00, which read as a
// signed 32-bit number is -1294967296, and half of that is -647483648. Likewise 2^31 doubled is
// 2^32, whose low 32 bits are 0.
TEST(RoundToLong, HalvesGoUpAndNegativesTruncate) {
    // The closest float under 2.5: a rounding that lost its last bit would take it for the half
    // and give 3.
    const float below_half = std::nextafter(2.5f, 0.0f);  // 2.4999998
    const RoundCase cases[] = {
        {"zero", 0.0f, 0},
        {"half up", 0.5f, 1},
        {"two and a half up", 2.5f, 3},
        {"three and a half up", 3.5f, 4},
        {"just below a half", below_half, 2},
        {"loop divider half", 10018.5f, 10019},
        {"minus half to zero", -0.5f, 0},
        {"minus 0.7 to zero", -0.7f, 0},
        {"minus 1.5 truncates", -1.5f, -1},
        {"minus 1.9 truncates", -1.9f, -1},
        // Beyond |2x| < 2^31 only the low 32 bits of the doubled value count.
        {"2^31 wraps to zero", 2147483648.0f, 0},
        {"1.5e9 keeps low 32 bits", 1.5e9f, static_cast<std::int32_t>(0xB2D05E00u) / 2},
        // Defined where a plain conversion would not be.
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
        {"infinity", std::numeric_limits<float>::infinity(), 0},
        {"minus infinity", -std::numeric_limits<float>::infinity(), 0},
        {"largest float", std::numeric_limits<float>::max(), 0},
    };
    for (const RoundCase& c : cases) EXPECT_EQ(RoundToLong(c.x), c.expected) << c.name;
}

// Single-precision quantities of individual candidates for 29.000 MHz.
struct CandidateCase {
    // Each column follows from those before it: step is 10245000 / r, ratio is target / step, n is
    // the ratio rounded, approx is n * step, and error is the distance from approx to the target.
    // For r = 2049 that is 5000, 7938.49, 7938, 39690000 and 2444.
    std::uint32_t r;
    float step, ratio;
    std::int32_t n;
    float approx, error;
};

TEST(FindSynthDividers, CandidatesOf29MHzAreRoundedToSingle) {
    // The sum is made in double and rounded once. Floats of this size (2^25 to 2^26) lie 4 apart,
    // so the target is a multiple of 4.
    const float target = ToSingle(kDerived.synth_offset_hz + 29000000.0);
    ASSERT_EQ(target, 39692444.0f);
    const CandidateCase cases[] = {
        {2049, 5000.0f, 7938.48877f, 7938, 39690000.0f, 2444.0f},
        {2586, 3961.717041015625f, 10019.0f, 10019, 39692444.0f, 0.0f},
        {3326, 3080.276611328125f, 12886.0f, 12886, 39692444.0f, 0.0f},
        {3414, 3000.878662109375f, 13226.9404f, 13227, 39692624.0f, 180.0f},
    };
    for (const CandidateCase& c : cases) {
        // The rounding of the step decides who wins. For r = 2586 the unrounded step times 10019
        // is about 39692441.995, which would round to 39692440 and an error of 4; the step rounded
        // to single gives 39692443.03, which rounds to the target itself and an error of 0.
        const Candidate got = EvaluateCandidate(target, c.r);
        EXPECT_EQ(got.step, c.step) << c.r;
        // Only the ratio has a tolerance, of four units in the last place; the others must match
        // exactly, as one float more or less in approx already changes the error by 4.
        EXPECT_FLOAT_EQ(got.ratio, c.ratio) << c.r;
        EXPECT_EQ(got.n, c.n) << c.r;
        EXPECT_EQ(got.approx, c.approx) << c.r;
        EXPECT_EQ(got.error, c.error) << c.r;
    }
}

// One whole search: the input in MHz, then the rounded target, the winning pair r and n, and the
// error left between them and the target.
struct SearchCase {
    const char* name;
    double mhz;
    float target;
    std::uint32_t r;
    std::uint16_t n;
    float error;
};

TEST(FindSynthDividers, WorkedFrequencies) {
    const SearchCase cases[] = {
        {"29.000: first exact match wins over 3326", 29.000, 39692444.0f, 2586, 10019, 0.0f},
        {"28.000: target rounded before the search", 28.000, 38692444.0f, 3032, 11451, 0.0f},
        {"28.500", 28.500, 39192444.0f, 2986, 11423, 0.0f},
        {"30.000", 30.000, 40692444.0f, 3064, 12170, 0.0f},
        {"29.001: 2158 beats 2373 and 3241 at E = 4", 29.001, 39693444.0f, 2158, 8361, 4.0f},
    };
    for (const SearchCase& c : cases) {
        // The product can miss a whole number of hertz by a tiny amount, which the rounding of the
        // target to single absorbs.
        const DividerResult got = SearchSynthDividers(c.mhz * 1000000.0);
        EXPECT_EQ(got.target_hz, c.target) << c.name;
        EXPECT_EQ(got.r, c.r) << c.name;
        EXPECT_EQ(got.n, c.n) << c.name;
        EXPECT_EQ(got.error_hz, c.error) << c.name;
        // Both entry points must agree. The outputs start at 0, which no row expects, so one left
        // unwritten shows up.
        std::uint32_t r = 0;
        std::uint16_t n = 0;
        FindSynthDividers(c.mhz * 1000000.0, &r, &n);
        EXPECT_EQ(r, c.r) << c.name;
        EXPECT_EQ(n, c.n) << c.name;
    }
}

TEST(FindSynthDividers, TiedErrorsKeepTheSmallestR) {
    // 29.001 MHz: the losing candidates reach the same error as the winner.
    const float target = ToSingle(kDerived.synth_offset_hz + 29001000.0);
    EXPECT_EQ(EvaluateCandidate(target, 2373).error, 4.0f);
    EXPECT_EQ(EvaluateCandidate(target, 3241).error, 4.0f);
    // With both numbers even multiples of 4, an error above 4 means that no smaller r does as well
    // as 2158. As 2373 and 3241 only equal it, a comparison with <= instead of < would end on a
    // later r.
    for (std::uint32_t r = 2049; r < 2158; ++r) EXPECT_GT(EvaluateCandidate(target, r).error, 4.0f) << r;
}

TEST(FindSynthDividers, EveryInputGivesADividerInRange) {
    // The values of 1e300 and beyond are finite as doubles but overflow to infinity when the
    // target is rounded to single, so they take the same way as the true infinities.
    const double cases[] = {0.0,
                            -1.0,
                            1.0,
                            1e12,
                            1e300,
                            -1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::max()};
    for (double f : cases) {
        const DividerResult got = SearchSynthDividers(f);
        EXPECT_GE(got.r, 2049u) << f;
        EXPECT_LE(got.r, 3414u) << f;
    }
    // No candidate can win for an infinite or NaN target: the first stays.
    EXPECT_EQ(SearchSynthDividers(std::numeric_limits<double>::quiet_NaN()).r, 2049u);
    // An infinite target has an infinite ratio, which RoundToLong turns into n = 0, so every error
    // is infinite and none is less than the first. A NaN target makes every error NaN, and a
    // comparison with NaN is false.
    EXPECT_EQ(SearchSynthDividers(std::numeric_limits<double>::infinity()).r, 2049u);
}

// The search written out plainly, one candidate at a time in double with each
// named rounding to single, to hold the optimised search to.
DividerResult PlainSearch(double f) {
    const float t = static_cast<float>(kDerived.synth_offset_hz + f);
    DividerResult best;
    for (std::uint32_t r = 2049; r <= 3414; ++r) {
        const float s = static_cast<float>(10245000.0 / r);
        // The quotient is formed in double and rounded to single once, before RoundToLong sees it;
        // rounding at another place could move a ratio across a half and change n.
        const float q = static_cast<float>(static_cast<double>(t) / s);
        const std::int32_t n = RoundToLong(q);
        const float a = static_cast<float>(static_cast<double>(n) * s);
        const float e = static_cast<float>(std::fabs(static_cast<double>(t) - a));
        // The first r is taken unconditionally, so best.error_hz is never compared before it is
        // set, and the strict < keeps the smallest r among equal errors. The 16-bit n holds only
        // the low bits of a large count: a target of 350 MHz with a step of 5000 has n = 70000,
        // stored as 4464, while full_n keeps 70000.
        if (r == 2049 || e < best.error_hz) best = {t, r, static_cast<std::uint16_t>(n), n, e};
    }
    return best;
}

TEST(FindSynthDividers, SameAsThePlainSearch) {
    std::vector<double> hz;
    for (int khz = 28000; khz <= 30000; ++khz) hz.push_back(khz * 1000.0);  // the band in 1 kHz steps
    // The fixed seed makes each run of one build draw the same frequencies, so a failure can be
    // repeated.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> wide(1.0, 3e10);  // up to and past the single-precision fast path
    for (int i = 0; i < 2000; ++i) hz.push_back(wide(rng));
    // The limit is 2^23 steps of 3000 Hz, just under the smallest step of about 3000.9 at r =
    // 3414; from 2^23 on a float has no fraction bits left. The second value is lower by about the
    // synth offset, so that there the target, and not the input, comes to the limit.
    for (double limit : {8388608.0 * 3000.0, 8388608.0 * 3000.0 - 1.0692443125e7}) {
        for (double d = -64.0; d <= 64.0; d += 1.0) hz.push_back(limit + d);
    }
    // Each setting gets all 4259 frequencies: 2001 of the band, 2000 random ones and 129 around
    // each of the two limits.
    for (SearchPath path :
         {SearchPath::kScalar, SearchPath::kSse2, SearchPath::kAvx2, SearchPath::kAvx2Fma, SearchPath::kPhase}) {
        const SearchPathScope scope(path);
        for (double f : hz) {
            const DividerResult fast = SearchSynthDividers(f);
            const DividerResult plain = PlainSearch(f);
            // An assertion rather than an expectation, as one broken path could otherwise report
            // thousands of mismatches. The message gives the path that is active, not the one
            // asked for.
            ASSERT_EQ(fast.r, plain.r) << f << " path " << static_cast<int>(ActiveSearchPath());
            // The full count is compared because two counts that differ by a multiple of 65536
            // would look equal in the 16-bit n.
            ASSERT_EQ(fast.full_n, plain.full_n) << f;
            ASSERT_EQ(fast.error_hz, plain.error_hz) << f;
        }
    }
}

TEST(SearchPathScope, RestoresTheSettingItFound) {
    const SearchPath before = ActiveSearchPath();
    {
        const SearchPathScope outer(SearchPath::kScalar);
        {
            const SearchPathScope inner(SearchPath::kAuto);  // not the scalar loop wherever there are vector paths
        }
        // Leaving the inner scope must bring back the outer scope's path, not the setting from
        // before both; scopes therefore nest.
        EXPECT_EQ(ActiveSearchPath(), SearchPath::kScalar);
    }
    EXPECT_EQ(ActiveSearchPath(), before);
}

// The automatic choice takes the shorter of the timed paths, whichever it
// is: the AVX2/FMA loop where it is faster (as on this Zen 5), the phase
// filter where it is clearly faster (as on the first Zen).
TEST(SearchPathChoice, TakesTheShortestTiming) {
    // The order within timings matters, since the first entry is kept unless a later one is
    // clearly shorter; count says how many entries are filled.
    struct Case {
        const char* name;
        PathTiming timings[2];
        int count;
        SearchPath want;
    } cases[] = {
        {"full loop faster", {{SearchPath::kAvx2Fma, 680}, {SearchPath::kPhase, 1000}}, 2, SearchPath::kAvx2Fma},
        {"phase filter faster", {{SearchPath::kAvx2Fma, 900}, {SearchPath::kPhase, 660}}, 2, SearchPath::kPhase},
        {"phase filter 11 % faster", {{SearchPath::kAvx2Fma, 1000}, {SearchPath::kPhase, 889}}, 2, SearchPath::kPhase},
        {"phase filter 9 % faster: a tie",
         {{SearchPath::kAvx2Fma, 1000}, {SearchPath::kPhase, 910}},
         2,
         SearchPath::kAvx2Fma},
        {"a tie keeps the first", {{SearchPath::kAvx2Fma, 700}, {SearchPath::kPhase, 700}}, 2, SearchPath::kAvx2Fma},
        {"one candidate", {{SearchPath::kAvx2, 5000}, {}}, 1, SearchPath::kAvx2},
    };
    // Against 1000 for the first path, 889 wins and 910 does not, so the margin needed lies
    // between those two.
    for (const Case& c : cases) EXPECT_EQ(FastestTimed(c.timings, c.count), c.want) << c.name;
}

// Whatever the timings, the choice is a path the processor has: measured
// here for this processor and for ones with less (the paths of the lesser
// ones run here too).
TEST(SearchPathChoice, NeverAPathTheProcessorLacks) {
    const CpuFeatures here = ProcessorFeatures();
    // This processor, the same one without FMA, and one with none of the optional features.
    const CpuFeatures processors[] = {here, {here.avx2, false}, {}};
    for (const CpuFeatures& cpu : processors) {
        SearchPath candidates[2];
        const int count = CandidatePaths(cpu, candidates);
        for (int i = 0; i < count; ++i) EXPECT_TRUE(PathRunsOn(candidates[i], cpu)) << SearchPathName(candidates[i]);
        const PathChoice choice = MeasurePaths(cpu);
        EXPECT_TRUE(PathRunsOn(choice.path, cpu)) << SearchPathName(choice.path);
        // A single candidate has no rival, so nothing is timed and the count is 0, not 1.
        EXPECT_EQ(choice.timed, count > 1 ? count : 0) << "avx2 " << cpu.avx2 << " fma " << cpu.fma;
        for (int i = 0; i < choice.timed; ++i) {
            // Timings stand in the order of the candidates, which FastestTimed relies on to settle
            // a tie.
            EXPECT_EQ(choice.timings[i].path, candidates[i]);
            EXPECT_GT(choice.timings[i].ticks, 0.0) << SearchPathName(choice.timings[i].path);
        }
        if (choice.timed > 0) {
            // The choice is worked out again from its own recorded timings, so the check holds
            // whatever the clock measured.
            EXPECT_EQ(choice.path, FastestTimed(choice.timings, choice.timed));
        }
    }
    // Which paths compete on each kind of x86-64 processor.
    if (PathRunsOn(SearchPath::kSse2, {})) {
        SearchPath paths[2];
        EXPECT_EQ(CandidatePaths({}, paths), 1);
        EXPECT_EQ(paths[0], SearchPath::kSse2);
        EXPECT_EQ(CandidatePaths({true, false}, paths), 1);
        EXPECT_EQ(paths[0], SearchPath::kAvx2);
        // An assertion, because paths[1] is read below and is filled only when there are two
        // candidates.
        ASSERT_EQ(CandidatePaths({true, true}, paths), 2);
        EXPECT_EQ(paths[0], SearchPath::kAvx2Fma);
        EXPECT_EQ(paths[1], SearchPath::kPhase);
    }
    const SearchPathScope automatic(SearchPath::kAuto);
    const SearchPath measured = MeasuredChoice().path;  // once measured, the choice runs
    EXPECT_EQ(ActiveSearchPath(), measured);
}

// kAuto runs the first candidate, untimed, for the first searches of a
// process, and the measured choice after them; where only one candidate
// competes, it always runs untimed.
TEST(SearchPathChoice, TimedOnlyOnceAProcessHasSearchedEnough) {
    SearchPath paths[2];
    const CpuFeatures with_fma{true, true};
    EXPECT_TRUE(AutoPathBeforeTiming(0, with_fma, paths));
    EXPECT_EQ(paths[0], SearchPath::kAvx2Fma);
    // The limit itself is exclusive: the last untimed search has kSearchesBeforeTiming - 1 before
    // it, and the next one calls for timing.
    EXPECT_TRUE(AutoPathBeforeTiming(kSearchesBeforeTiming - 1, with_fma, paths));
    EXPECT_FALSE(AutoPathBeforeTiming(kSearchesBeforeTiming, with_fma, paths));
    // Without FMA there is one candidate, so even a hundred times the limit brings no timing.
    EXPECT_TRUE(AutoPathBeforeTiming(kSearchesBeforeTiming * 100, CpuFeatures{true, false}, paths));
    EXPECT_EQ(paths[0], SearchPath::kAvx2);
}

TEST(SearchPathChoice, ProcessorAskedOnce) {
    ProcessorFeatures();
    const int after_first = CpuProbeCount();
    // The count is 1 even if earlier tests have asked already, since the answer is kept for the
    // process.
    EXPECT_EQ(after_first, 1);
    SearchSynthDividers(29e6);
    ProcessorFeatures();
    EXPECT_EQ(CpuProbeCount(), after_first);
}

// The system's answers (glibc's, on Linux) are the processor's own, where
// GLIBC_TUNABLES takes none of them away.
TEST(SearchPathChoice, TheSystemsAnswersAreTheProcessors) {
    if (std::getenv("GLIBC_TUNABLES")) GTEST_SKIP() << "GLIBC_TUNABLES may take features away";
    const CpuFeatures system = SystemCpuFeatures();
    const CpuFeatures cpu = CpuidFeatures();
    EXPECT_EQ(system.avx2, cpu.avx2);
    EXPECT_EQ(system.fma, cpu.fma);
    EXPECT_EQ(system.ssse3, cpu.ssse3);
    EXPECT_EQ(system.sse41, cpu.sse41);
    EXPECT_EQ(system.pclmul, cpu.pclmul);
    EXPECT_EQ(system.sha, cpu.sha);
}

// QUORVEL_SEARCH_PATH as quorvel-cli and the benchmarks take it.
TEST(SearchPathSetting, NamesAPathOrIsRefusedWithItsValue) {
    const CpuFeatures here = ProcessorFeatures();
    struct Case {
        const char* value;
        SearchPath want;
        // WhatPathLacks gives null for a path this processor can run, so the same row expects
        // acceptance on one machine and a refusal on another. Names match in any case but only as
        // a whole, so "avx" and "sse2 " with its trailing space are refused.
        const char* reason;  // a refusal's words, or null
    } cases[] = {
        {nullptr, SearchPath::kAuto, nullptr},
        {"", SearchPath::kAuto, nullptr},
        {"auto", SearchPath::kAuto, nullptr},
        {"scalar", SearchPath::kScalar, nullptr},
        {"AVX2FMA", SearchPath::kAvx2Fma, WhatPathLacks(SearchPath::kAvx2Fma, here)},
        {"Phase", SearchPath::kPhase, WhatPathLacks(SearchPath::kPhase, here)},
        {"avx2", SearchPath::kAvx2, WhatPathLacks(SearchPath::kAvx2, here)},
        {"sse2", SearchPath::kSse2, WhatPathLacks(SearchPath::kSse2, here)},
        {"fast", SearchPath::kAuto, "'fast': no such search path (auto, scalar, sse2, avx2, avx2fma or phase)"},
        {"sse2 ", SearchPath::kAuto, "'sse2 ': no such search path"},
        {"avx", SearchPath::kAuto, "'avx': no such search path"},
    };
    for (const Case& c : cases) {
        const char* shown = c.value ? c.value : "(unset)";
        const SearchPathScope scope(SearchPath::kScalar);  // a refusal leaves this
        std::string error;
        const int ok = ApplySearchPathSetting(c.value, &error);
        if (c.reason) {
            EXPECT_EQ(ok, 0) << shown;
            EXPECT_EQ(ActiveSearchPath(), SearchPath::kScalar) << shown;
            // Finding the prefix at position 0 means that the message starts with it.
            EXPECT_EQ(error.rfind("QUORVEL_SEARCH_PATH=", 0), 0u) << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        } else {
            EXPECT_EQ(ok, 1) << shown << ": " << error;
            // Asking for the measured choice first makes kAuto settle on it; before that, the
            // active path could still be the untimed first candidate.
            const SearchPath want = c.want == SearchPath::kAuto ? MeasuredChoice().path : c.want;
            EXPECT_EQ(ActiveSearchPath(), want) << shown;
        }
    }
}

// On a processor without a path, the setting that names it is refused with
// the value and what is missing.
TEST(SearchPathSetting, APathTheProcessorLacksIsRefused) {
    if (!PathRunsOn(SearchPath::kSse2, {})) GTEST_SKIP() << "not an x86-64 build: only the scalar path";
    struct Case {
        const char* value;
        // Stands in for the processor query, so refusals can be tried on a machine that has every
        // feature. The lambdas capture nothing and so convert to this plain pointer.
        CpuFeatures (*processor)();
        const char* refusal;  // null: taken
    } cases[] = {
        {"avx2", [] { return CpuFeatures{}; }, "QUORVEL_SEARCH_PATH='avx2': this processor has no AVX2"},
        {"avx2fma", [] { return CpuFeatures{}; }, "QUORVEL_SEARCH_PATH='avx2fma': this processor has no AVX2"},
        {"phase",
         [] {
             // AVX2 without FMA: plain avx2 is taken here, while phase and avx2fma are refused for
             // the missing FMA. With neither feature, the refusal names AVX2.
             return CpuFeatures{true, false};
         },
         "QUORVEL_SEARCH_PATH='phase': this processor has no FMA"},
        {"AVX2FMA",
         [] {
             return CpuFeatures{true, false};
         },
         "QUORVEL_SEARCH_PATH='AVX2FMA': this processor has no FMA"},
        {"avx2",
         [] {
             return CpuFeatures{true, false};
         },
         nullptr},
        {"sse2", [] { return CpuFeatures{}; }, nullptr},
        {"scalar", [] { return CpuFeatures{}; }, nullptr},
    };
    for (const Case& c : cases) {
        const SearchPathScope scope(SearchPath::kAuto);
        std::string error;
        EXPECT_EQ(ApplySearchPathSetting(c.value, c.processor, &error), c.refusal ? 0 : 1) << c.value;
        // The message must match word for word, with the value quoted as it was written: 'AVX2FMA'
        // stays in capitals.
        EXPECT_EQ(error, c.refusal ? c.refusal : "") << c.value;
    }
}

TEST(ToSingle, RoundsAndSaturates) {
    EXPECT_EQ(ToSingle(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ToSingle(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(ToSingle(static_cast<double>(std::numeric_limits<float>::max())), std::numeric_limits<float>::max());
    // The neighbours are 39692440 and 39692444; the value is 3.125 from the one and 0.875 from the
    // other, so it goes up.
    EXPECT_EQ(ToSingle(39692443.125), 39692444.0f);
    EXPECT_TRUE(std::isnan(ToSingle(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace quorvel
