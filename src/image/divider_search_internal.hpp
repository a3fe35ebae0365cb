// SPDX-License-Identifier: MIT
// The divider search's path choice and its pieces, for the tests and the
// benchmarks that hold every path to the same result; the builder and the
// CLI need only divider_search.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/cpu_features.hpp"
#include "image/divider_search.hpp"

// The vector paths are written with x86-64 intrinsics and ask the processor
// what it has; on any other target every path is the scalar loop. This is the
// one place that decides.
#if defined(__x86_64__)
#define QUORVEL_X86_64 1
#else
#define QUORVEL_X86_64 0
#endif

namespace quorvel {

// How the candidates are searched. Every path gives the same result; kAuto,
// the default, takes the fastest on this processor: measured once the
// process has made kSearchesBeforeTiming searches (MeasuredChoice), the first
// candidate until then. A path the processor lacks falls back to one it
// has; on a target other than x86-64 every path is the scalar loop. kPhase
// evaluates, with the AVX2/FMA loop's operations, only the candidates that a
// cheap lower bound on their error cannot rule out; the others evaluate all
// of them. kPhase and kAvx2Fma serve targets from kFmaLowestTarget up to
// kFastTargetLimit; below, the AVX2 loop.
enum class SearchPath { kAuto, kScalar, kSse2, kAvx2, kAvx2Fma, kPhase };
void SetSearchPath(SearchPath path);
// The path that runs now (kAuto resolved).
SearchPath ActiveSearchPath();

// The paths by name, as the setting QUORVEL_SEARCH_PATH spells them: "auto",
// "scalar", "sse2", "avx2", "avx2fma", "phase".
const char* SearchPathName(SearchPath path);
bool ParseSearchPath(std::string_view text, SearchPath* path);  // case ignored

// Whether path runs on a processor with cpu (kAuto and kScalar everywhere),
// and if not, what it lacks ("this processor has no FMA").
bool PathRunsOn(SearchPath path, CpuFeatures cpu);
const char* WhatPathLacks(SearchPath path, CpuFeatures cpu);

// ApplySearchPathSetting with the processor's features from features (called
// only for a vector path): a test's processor in place of this one.
int ApplySearchPathSetting(const char* value, CpuFeatures (*features)(), std::string* error);

// The automatic choice. Only paths that may be the fastest compete: the
// AVX2/FMA loop does the AVX2 loop's work without its divisions, which in
// turn is the SSE2 loop at twice the width, and that the scalar loop's four at
// once; the phase filter skips work but pays for its bound, which wins on some
// processors and loses on others. So with FMA the AVX2/FMA loop and the
// phase filter are timed against each other; without it the widest loop the
// processor has is taken untimed.
struct PathTiming {
    SearchPath path = SearchPath::kAuto;
    double ticks = 0;  // the shortest of the rounds (time-stamp counter ticks)
};
struct PathChoice {
    SearchPath path = SearchPath::kScalar;
    int timed = 0;  // 0: the only candidate, taken untimed
    PathTiming timings[2];
};
// The candidates for cpu into paths, the default first (the AVX2/FMA loop,
// whose time is the same for every target); returns how many (1 or 2).
int CandidatePaths(CpuFeatures cpu, SearchPath* paths);
// The path of the shortest time, where it is clearly shorter: a later
// candidate replaces the one before only when it is faster by more than
// kClearlyFaster, since on a shared machine a smaller difference comes and
// goes from one moment to the next (a tie keeps the first). count >= 1.
inline constexpr double kClearlyFaster = 0.10;
SearchPath FastestTimed(const PathTiming* timings, int count);
// Times the candidates for cpu, which must have no feature this processor
// lacks (a few short rounds each, interleaved, the shortest kept per path, so
// that a busy moment of the machine falls on no path's figure alone) and
// chooses: what kAuto runs. A few microseconds.
PathChoice MeasurePaths(CpuFeatures cpu);
// The choice kAuto runs in this process: MeasurePaths once, at its first use.
const PathChoice& MeasuredChoice();
// The timing costs more than the few searches of a build save on any path
// (tens of microseconds in a new process against well under one a search
// between the paths): kAuto times the paths only in a process that has made
// this many searches (a plot, the editor, the benchmarks), and runs the first
// candidate before. Whether a kAuto search, the searches-th of the process,
// still runs untimed on cpu, with the candidates into paths.
inline constexpr int kSearchesBeforeTiming = 64;
bool AutoPathBeforeTiming(int searches, CpuFeatures cpu, SearchPath* paths);

// Sets the path for one scope and restores the setting it found, so that a
// failing assertion cannot leave the path set for the tests that follow.
class SearchPathScope {
public:
    explicit SearchPathScope(SearchPath path);
    ~SearchPathScope();
    SearchPathScope(const SearchPathScope&) = delete;
    SearchPathScope& operator=(const SearchPathScope&) = delete;

private:
    SearchPath previous_;
};

// The AVX2/FMA loop forms each quotient T / S without a division. For the
// exhaustive check of that quotient (quorvel_search_check):
// RatiosFma writes T / S of every candidate as the loop forms it to
// ratios[0..1365] (false where the processor lacks AVX2 or FMA), and
// CandidateSteps gives the 1366 steps S.
inline constexpr float kFastTargetLimit = 8388608.0f * 3000.0f;
inline constexpr float kFmaLowestTarget = 4096.0f;
bool RatiosFma(float target, float* ratios);
const float* CandidateSteps();

// The index (R - 2049) of the candidate the search on path picks for the
// single-precision target T: for the exhaustive comparison of the paths.
// Thread-safe, unlike SetSearchPath.
std::int32_t SearchCandidateIndex(float target, SearchPath path);

}  // namespace quorvel
