// SPDX-License-Identifier: MIT
// The synthesizer's divider search: for one frequency, the reference divider R
// and loop divider N whose product of steps comes nearest to the target.
#pragma once

#include <cstdint>
#include <limits>

namespace quorvel {

inline constexpr double kReferenceHz = 10245000.0;
inline constexpr double kClockHz = 14318180.0;
inline constexpr float kClockDivisor = 32.0f;
inline constexpr std::int32_t kFirstCandidateR = 2049;
inline constexpr std::int32_t kCandidateCount = 1366;  // R = 2049 .. 3414

// The constants derived from the fixed ones. Both are exact doubles, so they
// are computed once, at compile time.
struct DerivedConstants {
    double synth_offset_hz;  // reference + clock / 32 = 10,692,443.125 Hz
    double angle_step;       // 2 x 3.141593 / 128 (six-decimal pi, as the firmware expects)
};
constexpr DerivedConstants InitDerivedConstants() {
    return {kReferenceHz + kClockHz / static_cast<double>(kClockDivisor), 2.0 * 3.141593 / 128.0};
}
inline constexpr DerivedConstants kDerived = InitDerivedConstants();
static_assert(kDerived.synth_offset_hz == 10692443.125);
static_assert(kDerived.angle_step == 0.049087390625);

// A double rounded to single precision. Values beyond the largest single
// become infinities, as the hardware does, without the conversion that C++
// leaves undefined for them.
inline float ToSingle(double value) {
    constexpr double kOverflow = 0x1.ffffffp127;  // halfway past the largest single
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A value truncated toward zero to a 64-bit integer, defined for every input:
// NaN gives 0 and a value beyond the 64-bit range saturates there.
std::int64_t TruncateToInt64(double value);

// Rounds a single to a 32-bit integer: halves go up for x >= 0, negative
// values truncate toward zero. Defined for every input: NaN gives 0 and a
// value whose double lies beyond the 64-bit range saturates there before its
// low 32 bits are taken.
std::int32_t RoundToLong(float x);

// The single-precision quantities of one candidate R for the target T.
struct Candidate {
    float step;      // S = reference / R
    float ratio;     // Q = T / S
    std::int32_t n;  // RoundToLong(Q)
    float approx;    // A = N x S
    float error;     // E = |T - A|
};
Candidate EvaluateCandidate(float target_hz, std::uint32_t r);

struct DividerResult {
    float target_hz = 0.0f;  // T: offset + f, rounded to single
    std::uint32_t r = 0;
    std::uint16_t n = 0;     // low 16 bits of the chosen N
    std::int32_t full_n = 0; // the chosen N before it is cut to 16 bits
    float error_hz = 0.0f;   // |T - N x S| of the chosen candidate
};

// The search for the frequency f_hz; every finite or infinite f gives an R in
// 2049..3414 (NaN and infinities included, for which no candidate wins and
// the first is kept).
DividerResult SearchSynthDividers(double f_hz);

// How the candidates are searched: chosen by the processor (the phase filter
// where AVX2 and FMA are present, else the AVX2 or the SSE2 loop); tests set
// each in turn, as every path gives the same result. A path the processor
// lacks falls back to one it has. kPhase evaluates, with the AVX2/FMA loop's
// operations, only the candidates that a cheap lower bound on their error
// cannot rule out; the others evaluate all of them. kPhase and kAvx2Fma serve
// targets from kFmaLowestTarget up to kFastTargetLimit; below, the AVX2 loop.
enum class SearchPath { kAuto, kScalar, kSse2, kAvx2, kAvx2Fma, kPhase };
void SetSearchPath(SearchPath path);
SearchPath ActiveSearchPath();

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

// The search's result written to the caller's two places.
void FindSynthDividers(double f_hz, std::uint32_t* r, std::uint16_t* n);

// The frequency that R and N make: N x reference / R minus the offset, in Hz.
double SynthesizedHz(std::uint32_t r, std::int32_t n);

}  // namespace quorvel
