// SPDX-License-Identifier: MIT
// The divider search's path choice and its pieces, for the tests and the
// benchmarks that hold every path to the same result; the builder and the
// CLI need only divider_search.hpp.
#pragma once

#include <cstdint>

#include "image/divider_search.hpp"

namespace quorvel {

// How the candidates are searched: chosen by the processor (the phase filter
// where AVX2 and FMA are present, else the AVX2 or the SSE2 loop); tests set
// each in turn, as every path gives the same result. A path the processor
// lacks falls back to one it has; on a target other than x86-64 every path
// is the scalar loop. kPhase evaluates, with the AVX2/FMA loop's operations,
// only the candidates that a cheap lower bound on their error cannot rule
// out; the others evaluate all of them. kPhase and kAvx2Fma serve targets
// from kFmaLowestTarget up to kFastTargetLimit; below, the AVX2 loop.
enum class SearchPath { kAuto, kScalar, kSse2, kAvx2, kAvx2Fma, kPhase };
void SetSearchPath(SearchPath path);
SearchPath ActiveSearchPath();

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
