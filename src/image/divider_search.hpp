// SPDX-License-Identifier: MIT
// The synthesizer's divider search: for one frequency, the reference divider R
// and loop divider N whose product of steps comes nearest to the target.
// (The vector paths and their choice, for tests and benchmarks, are in
// divider_search_internal.hpp.)
#pragma once

#include <cstdint>
#include <string>

#include "image/single_rounding.hpp"

namespace quorvel {

inline constexpr std::int32_t kFirstCandidateR = 2049;
inline constexpr std::int32_t kCandidateCount = 1366;  // R = 2049 .. 3414

// The single-precision quantities of one candidate R for the target T.
struct Candidate {
    float step;      // S = reference / R
    float ratio;     // Q = T / S
    std::int32_t n;  // RoundToLong(Q)
    float approx;    // A = N x S
    float error;     // E = |T - A|
};
Candidate EvaluateCandidate(float target_hz, std::uint32_t r);

// S for R: the reference over R, formed in double and rounded once to single.
constexpr float StepOf(std::uint32_t r) { return static_cast<float>(kReferenceHz / static_cast<double>(r)); }

struct DividerResult {
    float target_hz = 0.0f;  // T: offset + f, rounded to single
    std::uint32_t r = 0;
    std::uint16_t n = 0;      // low 16 bits of the chosen N
    std::int32_t full_n = 0;  // the chosen N before it is cut to 16 bits
    float error_hz = 0.0f;    // |T - N x S| of the chosen candidate
};

// The search for the frequency f_hz; every finite or infinite f gives an R in
// 2049..3414 (NaN and infinities included, for which no candidate wins and
// the first is kept).
DividerResult SearchSynthDividers(double f_hz);

// The search's result written to the caller's two places.
void FindSynthDividers(double f_hz, std::uint32_t* r, std::uint16_t* n);

// The setting that forces the search's path, for a test or a timing:
// QUORVEL_SEARCH_PATH=auto (the default: the fastest, measured at the first
// search), scalar, sse2, avx2, avx2fma or phase. Every path gives the same
// result. ApplySearchPathSetting takes its value (null or empty: auto), for a
// program that reads the variable: 1, or 0 with the reason in *error naming
// the value (a name that is no path, or a path this processor cannot run).
// Only a value that names a vector path asks the processor.
inline constexpr char kSearchPathVariable[] = "QUORVEL_SEARCH_PATH";
int ApplySearchPathSetting(const char* value, std::string* error);

}  // namespace quorvel
