// SPDX-License-Identifier: MIT
#include "image/divider_search.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "image/divider_search_internal.hpp"

#if QUORVEL_X86_64
#include <immintrin.h>
#include <x86intrin.h>
#endif

namespace quorvel {

Candidate EvaluateCandidate(float target_hz, std::uint32_t r) {
    // Each quantity is one operation rounded to single. The operands are
    // singles, so forming it in double and rounding once gives that result.
    Candidate c;
    c.step = StepOf(r);
    c.ratio = static_cast<float>(static_cast<double>(target_hz) / static_cast<double>(c.step));
    c.n = RoundToLong(c.ratio);
    c.approx = static_cast<float>(static_cast<double>(c.n) * static_cast<double>(c.step));
    c.error = static_cast<float>(std::fabs(static_cast<double>(target_hz) - static_cast<double>(c.approx)));
    return c;
}

namespace {

// The step sizes depend on R alone, so they are computed once.
struct StepTable {
    float step[kCandidateCount];
    float recip[kCandidateCount];  // 1 / S rounded to single (once, from double: no double rounding)
};

constexpr StepTable MakeStepTable() {
    StepTable t{};
    for (std::int32_t k = 0; k < kCandidateCount; ++k) {
        t.step[k] = StepOf(static_cast<std::uint32_t>(kFirstCandidateR + k));
        t.recip[k] = static_cast<float>(1.0 / static_cast<double>(t.step[k]));
    }
    return t;
}

// Made by the compiler (a division and a rounding each, as at run time): in
// the program's read-only data, where no search writes a page of it first.
constexpr StepTable kSteps = MakeStepTable();

const StepTable& Steps() { return kSteps; }

// Below this target every ratio Q stays under 2^23 (the smallest step is
// above 3000 Hz), so N converts to a single exactly and every operation can be
// done in single precision with the same result as the general path: each is
// then one correctly rounded operation on singles (kFastTargetLimit).

// One candidate of the fast path: |T - N S| with N = RoundToLong(T / S).
inline float FastError(float target, float step) {
    const float ratio = target / step;
    std::int32_t t = static_cast<std::int32_t>(ratio * 2.0f);  // |2Q| < 2^24: defined
    t += t & 1;
    const float approx = static_cast<float>(t >> 1) * step;
    return std::fabs(target - approx);
}

// Fills errors[k] for every candidate and returns the smallest of them: the
// scalar definition of one candidate, applied lane by lane.
float FastErrorsScalar(float target, const float* steps, float* errors, std::int32_t k, float smallest) {
    for (; k < kCandidateCount; ++k) {
        errors[k] = FastError(target, steps[k]);
        smallest = std::min(smallest, errors[k]);
    }
    return smallest;
}

#if QUORVEL_X86_64
// Four candidates at a time.
float FastErrorsSse2(float target, const float* steps, float* errors) {
    const __m128 t4 = _mm_set1_ps(target);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128i one = _mm_set1_epi32(1);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 running = _mm_set1_ps(std::numeric_limits<float>::infinity());
    std::int32_t k = 0;
    for (; k + 4 <= kCandidateCount; k += 4) {
        const __m128 step = _mm_loadu_ps(steps + k);
        const __m128 ratio = _mm_div_ps(t4, step);
        // (t + 1) >> 1 is t made even upwards and halved, for |t| < 2^24.
        const __m128i n = _mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(ratio, two)), one), 1);
        const __m128 approx = _mm_mul_ps(_mm_cvtepi32_ps(n), step);
        const __m128 error = _mm_and_ps(_mm_sub_ps(t4, approx), abs_mask);
        _mm_store_ps(errors + k, error);
        running = _mm_min_ps(running, error);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, running);
    const float smallest = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    return FastErrorsScalar(target, steps, errors, k, smallest);
}

// The smallest of eight lanes.
__attribute__((target("avx2"))) inline float SmallestLane(__m256 v) {
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, v);
    float smallest = lanes[0];
    for (int j = 1; j < 8; ++j) smallest = std::min(smallest, lanes[j]);
    return smallest;
}

// Eight candidates at a time, where the processor has AVX2.
__attribute__((target("avx2"))) float FastErrorsAvx2(float target, const float* steps, float* errors) {
    const __m256 t8 = _mm256_set1_ps(target);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 running = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    std::int32_t k = 0;
    for (; k + 8 <= kCandidateCount; k += 8) {
        const __m256 step = _mm256_loadu_ps(steps + k);
        const __m256 ratio = _mm256_div_ps(t8, step);
        const __m256i n = _mm256_srai_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(ratio, two)), one), 1);
        const __m256 approx = _mm256_mul_ps(_mm256_cvtepi32_ps(n), step);
        const __m256 error = _mm256_and_ps(_mm256_sub_ps(t8, approx), abs_mask);
        _mm256_storeu_ps(errors + k, error);
        running = _mm256_min_ps(running, error);
    }
    return FastErrorsScalar(target, steps, errors, k, SmallestLane(running));
}

// Q = T / S for eight candidates without a division: the quotient estimated
// with the rounded reciprocal, then corrected once by its remainder, which the
// fused multiply-add forms exactly. For every single-precision T from
// kFmaLowestTarget up to the fast path's limit and every step of the table this
// is the correctly rounded quotient, bit for bit: quorvel_search_check
// compares it with the division for every one of them.
__attribute__((target("avx2,fma"))) inline __m256 RatiosFma8(__m256 t8, const float* step, const float* recip) {
    const __m256 s = _mm256_loadu_ps(step);
    const __m256 y = _mm256_loadu_ps(recip);
    const __m256 q0 = _mm256_mul_ps(t8, y);
    const __m256 rem = _mm256_fnmadd_ps(q0, s, t8);  // T - q0 x S, exact
    return _mm256_fmadd_ps(rem, y, q0);
}

// |T - N S| for the eight candidates from k on, by the FMA quotient.
//
// N = RoundToLong(Q) = floor(Q + 1/2) for Q >= 0. Here every Q lies in
// [1/2, 2^23), and there floor(RN(Q + 1/2)) = floor(Q + 1/2): the sum is a
// multiple of Q's ulp, so it can round only when it enters the next binade,
// [2^e, 2^e + 1/2), where the nearest single is still at least 2^e and below
// 2^e + 1. So N is a floor of one rounded sum, with no integer conversion.
__attribute__((target("avx2,fma"))) inline __m256 ErrorsFma8(__m256 t8, const StepTable& table, std::int32_t k) {
    const __m256 ratio = RatiosFma8(t8, table.step + k, table.recip + k);
    const __m256 n = _mm256_floor_ps(_mm256_add_ps(ratio, _mm256_set1_ps(0.5f)));
    const __m256 approx = _mm256_mul_ps(n, _mm256_loadu_ps(table.step + k));
    return _mm256_and_ps(_mm256_sub_ps(t8, approx), _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
}

// The candidate loop on AVX2 with FMA, for T from kFmaLowestTarget up to the
// fast path's limit: the same errors as the division loops.
__attribute__((target("avx2,fma"))) float FastErrorsAvx2Fma(float target, const StepTable& table, float* errors) {
    const __m256 t8 = _mm256_set1_ps(target);
    __m256 running = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    std::int32_t k = 0;
    for (; k + 8 <= kCandidateCount; k += 8) {
        const __m256 error = ErrorsFma8(t8, table, k);
        _mm256_store_ps(errors + k, error);
        running = _mm256_min_ps(running, error);
    }
    return FastErrorsScalar(target, table.step, errors, k, SmallestLane(running));
}

// Every candidate's Q from the FMA quotient (the tail by division, as in the loop).
__attribute__((target("avx2,fma"))) void RatiosFmaAll(float target, const StepTable& table, float* out) {
    const __m256 t8 = _mm256_set1_ps(target);
    std::int32_t k = 0;
    for (; k + 8 <= kCandidateCount; k += 8) _mm256_storeu_ps(out + k, RatiosFma8(t8, table.step + k, table.recip + k));
    for (; k < kCandidateCount; ++k) out[k] = target / table.step[k];
}

// The index of the first error equal to smallest (which is one of them).
__attribute__((target("avx2"))) std::int32_t FirstOfAvx2(const float* errors, float smallest) {
    const __m256 min8 = _mm256_set1_ps(smallest);
    std::int32_t first = 0;
    for (; first + 8 <= kCandidateCount; first += 8) {
        const int equal = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(errors + first), min8, _CMP_EQ_OQ));
        if (equal != 0) return first + __builtin_ctz(static_cast<unsigned>(equal));
    }
    while (errors[first] != smallest) ++first;
    return first;
}

// ---- the phase filter ----------------------------------------------------
//
// Most candidates are far from the best one, and a cheap lower bound on their
// error shows it; only the few that pass are evaluated, with exactly the
// operations of the other loops. The bound comes from the distance of
// P = T / S to the nearest integer: for any integer N, |T - N S| >= S dist(P).
// P is close to alpha R with alpha = T / ref, since S is ref / R rounded
// (|P - alpha R| <= P 2^-24, a little more for the double rounding of S),
// and alpha R modulo 1 is a 32-bit fixed-point phase that grows by the same
// step from one R to the next: one integer addition per candidate. The
// distance d then has a small known error bound eps.
//
// With d the phase's distance to an integer, eps its error bound, u = ulp(T):
//   any candidate:  e >= (S (d - eps) - u) (1 - 2^-24)
//                   (the product N S is rounded by at most u, then the
//                   difference once more)
//   the one of smallest d (d0):
//                   e <= (S_max (d0 + eps) + T 2^-23 + u) (1 + 2^-23) = UB
//                   (its N is the nearest integer to the rounded quotient Q,
//                   at most 2 P 2^-24 from the nearest integer to P; the term
//                   T 2^-23 drops when d0 + eps + |Q - P| < 1/2, since N is
//                   then the integer nearest to P)
// so a candidate with d > theta = (UB (1 + 2^-23) + u) / S_min + eps has an
// error above that of another one and can be neither the best nor tie with
// it. quorvel_search_check compares this search with the AVX2/FMA loop on
// every target it serves.

constexpr std::int32_t kPaddedCount = (kCandidateCount + 7) / 8 * 8;
constexpr std::int32_t kWhole = kCandidateCount / 8 * 8;  // candidates in whole blocks
constexpr std::int32_t kBlocks = kPaddedCount / 8;
constexpr std::int32_t kMaskBytes = (kBlocks + 31) / 32 * 32;  // whole 32-byte loads

struct PhaseBounds {
    double s_min = 0, s_max = 0;
};

const PhaseBounds& Bounds() {
    static const PhaseBounds bounds = [] {
        PhaseBounds b{Steps().step[0], Steps().step[0]};
        for (float s : Steps().step) {
            b.s_min = std::min(b.s_min, static_cast<double>(s));
            b.s_max = std::max(b.s_max, static_cast<double>(s));
        }
        return b;
    }();
    return bounds;
}

// alpha R0 modulo 1 and alpha modulo 1 (alpha = T / ref) as 32-bit
// fixed-point fractions: the phase of the first candidate and its growth
// from one candidate to the next.
struct PhaseStart {
    std::uint32_t phase0;
    std::uint32_t step;
};

// The phase start and step for the target T.
//
// In double, alpha is within 2^-42 of its true value here (below 2^11) and
// alpha R0 within 2^-30; so step is within 2 units (2^-32) of alpha 2^32 and
// phase0 within 6 of alpha R0 2^32, and the phase of candidate k,
// phase0 + k step, within 2k + 6 units of alpha R 2^32.
inline PhaseStart PhaseStartOf(float target) {
    const double t = static_cast<double>(target);
    const double alpha = t / kReferenceHz;
    const double alpha0 = alpha * static_cast<double>(kFirstCandidateR);
    const auto step = static_cast<std::uint32_t>((alpha - std::floor(alpha)) * 0x1p32);
    const auto phase0 = static_cast<std::uint32_t>((alpha0 - std::floor(alpha0)) * 0x1p32);
    return {phase0, step};
}

// The phases of the first block of eight candidates.
__attribute__((target("avx2,fma"))) inline __m256i FirstBlockPhases(PhaseStart start) {
    return _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int>(start.phase0)),
        _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(start.step)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// How far the phases move from one block of eight to the next.
__attribute__((target("avx2,fma"))) inline __m256i BlockPhaseStep(PhaseStart start) {
    return _mm256_set1_epi32(static_cast<int>(start.step * 8u));
}

// The distances of each candidate's phase to the nearest integer, in phase
// units: the smallest of all (d0), and those of the last, partial block.
struct PhaseDistances {
    std::uint32_t d0;
    std::uint32_t tail[8];  // lanes past the last candidate hold the largest distance: never pass
};

// The lower bound of every block: the smallest distance over the candidates.
// The distance is the phase read as signed, made positive (2^31 stays 2^31
// when read as unsigned again).
__attribute__((target("avx2,fma"))) inline PhaseDistances SmallestDistance(PhaseStart start) {
    const __m256i step8 = BlockPhaseStep(start);
    __m256i phase = FirstBlockPhases(start);
    __m256i lowest = _mm256_set1_epi32(-1);
    for (std::int32_t k = 0; k < kWhole; k += 8) {
        lowest = _mm256_min_epu32(lowest, _mm256_abs_epi32(phase));
        phase = _mm256_add_epi32(phase, step8);
    }
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), lowest);
    PhaseDistances d;
    d.d0 = lanes[0];
    for (std::uint32_t v : lanes) d.d0 = std::min(d.d0, v);
    for (std::int32_t i = 0; i < 8; ++i) {
        const std::uint32_t p = start.phase0 + static_cast<std::uint32_t>(kWhole + i) * start.step;
        d.tail[i] = kWhole + i < kCandidateCount ? std::min(p, 0u - p) : 0xFFFFFFFFu;
        d.d0 = std::min(d.d0, d.tail[i]);
    }
    return d;
}

// The distance limit theta (in phase units) above which a candidate's error
// exceeds that of the candidate of smallest distance d0.
inline std::uint32_t DistanceLimit(float target, std::uint32_t d0) {
    const double t = static_cast<double>(target);
    const PhaseBounds& b = Bounds();
    // ulp(T): T's power of two over 2^23 (T is normal here).
    const double u =
        static_cast<double>(std::bit_cast<float>(std::bit_cast<std::uint32_t>(target) & 0x7F800000u)) * 0x1p-23;
    // The phase's error: at most 2k + 6 units (2^-32, below 2^-20 in all),
    // plus |P - alpha R| <= P (2^-24 + 2^-53) (S is ref / R rounded to double,
    // then to single), with room to spare.
    const double p_max = t / b.s_min;
    const double quotient_error = p_max * 0x1p-24 * (1.0 + 0x1p-20);  // bounds |P - alpha R| and |Q - P|
    const double eps = quotient_error + 0x1p-19;
    const double d0_fraction = d0 * 0x1p-32;
    // When the rounded quotient Q of the candidate of smallest d is still less
    // than 1/2 from the integer nearest to P, N is that integer and
    // |T - N S| = S dist(P); otherwise N may be off by the rounding of Q.
    const bool nearest = d0_fraction + eps + quotient_error < 0.5 - 0x1p-20;
    const double ub = (b.s_max * (d0_fraction + eps) + (nearest ? 0.0 : t * 0x1p-23) + u) * (1.0 + 0x1p-23);
    const double theta = ((ub * (1.0 + 0x1p-23) + u) / b.s_min + eps) * 0x1p32 + 2.0;
    return theta >= 4294967295.0 ? 0xFFFFFFFEu : static_cast<std::uint32_t>(theta);
}

// Which lanes of each block of eight are within the limit, one bit per lane
// in masks[block]. A distance of 2^31 reads as negative and passes too, which
// only costs an evaluation.
__attribute__((target("avx2,fma"))) inline void PassingLanes(PhaseStart start, const PhaseDistances& distances,
                                                             std::uint32_t limit, std::uint8_t* masks) {
    const __m256i step8 = BlockPhaseStep(start);
    const __m256i th = _mm256_set1_epi32(static_cast<int>(std::min<std::uint32_t>(limit, 0x7FFFFFFEu) + 1u));
    __m256i phase = FirstBlockPhases(start);
    for (std::int32_t j = 0; j < kWhole / 8; ++j) {
        const __m256i d = _mm256_abs_epi32(phase);
        phase = _mm256_add_epi32(phase, step8);
        masks[j] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(th, d))));
    }
    int tail_pass = 0;
    for (std::int32_t i = 0; i < 8; ++i) tail_pass |= (distances.tail[i] <= limit) << i;
    masks[kWhole / 8] = static_cast<std::uint8_t>(tail_pass);
}

// The errors of the eight candidates from base on by the FMA loop's
// operations; the last, partial block takes its real candidates one by one.
__attribute__((target("avx2,fma"))) inline __m256 BlockErrors(float target, __m256 t8, const StepTable& table,
                                                              std::int32_t base) {
    if (base + 8 <= kCandidateCount) return ErrorsFma8(t8, table, base);
    alignas(32) float tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = base + i < kCandidateCount ? FastError(target, table.step[base + i]) : 0.0f;
    return _mm256_load_ps(tail);
}

// The blocks that have a passing lane, in ascending order, with their errors
// (the lanes that did not pass count as +inf).
struct PassedBlocks {
    alignas(32) float errors[kPaddedCount];
    std::int32_t base[kBlocks];  // index of each block's first candidate
    std::int32_t count;
};

// Evaluates the candidates that pass; returns the lane-wise smallest errors.
__attribute__((target("avx2,fma"))) inline __m256 EvaluatePassing(float target, const StepTable& table,
                                                                  const std::uint8_t* masks, PassedBlocks& passed) {
    passed.count = 0;
    const __m256 t8 = _mm256_set1_ps(target);
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256i lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    __m256 running = inf;
    for (std::int32_t group = 0; group < kMaskBytes; group += 32) {
        const __m256i bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks + group));
        auto any = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
        while (any != 0) {
            const std::int32_t j = group + __builtin_ctz(any);
            any &= any - 1;
            const std::int32_t base = 8 * j;
            __m256 error = BlockErrors(target, t8, table, base);
            const __m256i in = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(masks[j]), lane_bits), lane_bits);
            error = _mm256_blendv_ps(inf, error, _mm256_castsi256_ps(in));
            _mm256_store_ps(passed.errors + 8 * passed.count, error);
            passed.base[passed.count++] = base;
            running = _mm256_min_ps(running, error);
        }
    }
    return running;
}

// The choice: the first evaluated candidate with the smallest error (blocks
// ascend, so the first in this order), or -1 if none has it.
__attribute__((target("avx2,fma"))) inline std::int32_t FirstSmallest(const PassedBlocks& passed, float smallest) {
    const __m256 min8 = _mm256_set1_ps(smallest);
    for (std::int32_t j = 0; j < passed.count; ++j) {
        const int equal = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(passed.errors + 8 * j), min8, _CMP_EQ_OQ));
        if (equal != 0) return passed.base[j] + __builtin_ctz(static_cast<unsigned>(equal));
    }
    return -1;
}

// The phase filter: the index of the best candidate, or -1 to leave the
// choice to the full loop.
__attribute__((target("avx2,fma"))) std::int32_t PhaseSearch(float target, const StepTable& table) {
    const PhaseStart start = PhaseStartOf(target);
    const PhaseDistances distances = SmallestDistance(start);
    const std::uint32_t limit = DistanceLimit(target, distances.d0);
    alignas(32) std::uint8_t masks[kMaskBytes] = {};
    PassingLanes(start, distances, limit, masks);
    PassedBlocks passed;
    const __m256 running = EvaluatePassing(target, table, masks, passed);
    // The candidate of the smallest d always passes (theta >= d0); should none
    // have passed, the full loop decides.
    if (passed.count == 0) return -1;
    return FirstSmallest(passed, SmallestLane(running));
}
#endif

SearchPath g_path = SearchPath::kAuto;

// Asked once, at the first search that needs it.
const CpuFeatures& Features() {
    static const CpuFeatures cpu = ProcessorFeatures();
    return cpu;
}

// The fallback for a path the processor lacks: the widest loop it has below it.
SearchPath Runnable(SearchPath path, CpuFeatures cpu) {
    if (!QUORVEL_X86_64) return SearchPath::kScalar;
    if (PathRunsOn(path, cpu)) return path;
    return cpu.avx2 ? SearchPath::kAvx2 : SearchPath::kSse2;
}

std::atomic<bool> g_measured{false};
std::atomic<int> g_auto_searches{0};

// What kAuto runs now: the first candidate until the process has searched
// enough for a timing to pay, then the measured choice.
SearchPath AutoPath() {
    if (!g_measured.load(std::memory_order_acquire)) {
        const int before = g_auto_searches.fetch_add(1, std::memory_order_relaxed);
        SearchPath paths[2];
        if (AutoPathBeforeTiming(before, Features(), paths)) return paths[0];
    }
    return MeasuredChoice().path;
}

// The path that runs when path is asked for, on this processor.
SearchPath Resolve(SearchPath path) {
    if (!QUORVEL_X86_64) return SearchPath::kScalar;
    if (path == SearchPath::kScalar) return path;  // no need to ask the processor
    if (path == SearchPath::kAuto) return AutoPath();
    return Runnable(path, Features());
}

SearchPath ChosenPath() { return Resolve(g_path); }

// The index of the first candidate with the smallest error, for a target
// inside the fast path's limit. A later candidate replaces the best only when
// strictly better, so among equal errors the smallest R wins; no error is NaN
// here, so the first occurrence of the minimum is that candidate.
std::int32_t FastSearch(float target, SearchPath path) {
    const StepTable& table = Steps();
    const float* steps = table.step;
    if (path == SearchPath::kPhase || path == SearchPath::kAvx2Fma) {
        if (!(target >= kFmaLowestTarget)) path = SearchPath::kAvx2;
#if QUORVEL_X86_64
        else if (path == SearchPath::kPhase) {
            const std::int32_t best = PhaseSearch(target, table);
            if (best >= 0) return best;
            path = SearchPath::kAvx2Fma;
        }
#endif
    }
    alignas(32) float errors[kCandidateCount];
    float smallest;
    switch (path) {
#if QUORVEL_X86_64
        case SearchPath::kAvx2Fma: smallest = FastErrorsAvx2Fma(target, table, errors); break;
        case SearchPath::kAvx2: smallest = FastErrorsAvx2(target, steps, errors); break;
        case SearchPath::kSse2: smallest = FastErrorsSse2(target, steps, errors); break;
#endif
        default: smallest = FastErrorsScalar(target, steps, errors, 0, std::numeric_limits<float>::infinity()); break;
    }
    std::int32_t first = 0;
#if QUORVEL_X86_64
    if (path == SearchPath::kAvx2Fma || path == SearchPath::kAvx2) return FirstOfAvx2(errors, smallest);
    const __m128 min4 = _mm_set1_ps(smallest);
    for (; first + 4 <= kCandidateCount; first += 4) {
        const int equal = _mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(errors + first), min4));
        if (equal != 0) return first + __builtin_ctz(static_cast<unsigned>(equal));
    }
#endif
    while (errors[first] != smallest) ++first;
    return first;
}

// The same choice for any target (NaN included): one strict-less scan over the
// general path's candidates, whose rounding saturates.
std::int32_t GeneralSearch(float target) {
    std::int32_t best = 0;
    float best_error = EvaluateCandidate(target, kFirstCandidateR).error;
    for (std::int32_t k = 1; k < kCandidateCount; ++k) {
        const float error = EvaluateCandidate(target, static_cast<std::uint32_t>(kFirstCandidateR + k)).error;
        if (error < best_error) {
            best = k;
            best_error = error;
        }
    }
    return best;
}

std::int32_t CandidateIndex(float target, SearchPath path) {
    return std::fabs(target) < kFastTargetLimit ? FastSearch(target, path) : GeneralSearch(target);
}

}  // namespace

std::int32_t SearchCandidateIndex(float target, SearchPath path) { return CandidateIndex(target, Resolve(path)); }

DividerResult SearchSynthDividers(double f_hz) {
    DividerResult result;
    const float target = ToSingle(kDerived.synth_offset_hz + f_hz);
    result.target_hz = target;

    const std::int32_t best = CandidateIndex(target, ChosenPath());
    const Candidate chosen = EvaluateCandidate(target, static_cast<std::uint32_t>(kFirstCandidateR + best));
    result.r = static_cast<std::uint32_t>(kFirstCandidateR + best);
    result.full_n = chosen.n;
    result.n = static_cast<std::uint16_t>(static_cast<std::uint32_t>(chosen.n));
    result.error_hz = chosen.error;
    return result;
}

bool RatiosFma(float target, float* ratios) {
#if QUORVEL_X86_64
    if (!Features().fma) return false;
    RatiosFmaAll(target, Steps(), ratios);
    return true;
#else
    (void)target;
    (void)ratios;
    return false;
#endif
}

const float* CandidateSteps() { return Steps().step; }

void SetSearchPath(SearchPath path) { g_path = path; }
SearchPath ActiveSearchPath() { return ChosenPath(); }

namespace {

volatile std::int32_t g_timing_sink;

std::uint64_t Ticks() {
#if QUORVEL_X86_64
    return __rdtsc();
#else
    return 0;
#endif
}

}  // namespace

PathChoice MeasurePaths(CpuFeatures cpu) {
    PathChoice choice;
    SearchPath paths[2];
    const int count = CandidatePaths(cpu, paths);
    choice.path = paths[0];
    if (count == 1) return choice;
    // Two targets of the band, rounded as the search rounds them; the phase
    // filter's work varies a little with the target, the full loop's not.
    const float targets[] = {ToSingle(kDerived.synth_offset_hz + 28.45e6),
                             ToSingle(kDerived.synth_offset_hz + 29.65e6)};
    constexpr int kRounds = 4;
    std::int32_t sink = 0;
    choice.timed = count;
    for (int i = 0; i < count; ++i) {
        choice.timings[i] = {paths[i], std::numeric_limits<double>::infinity()};
        sink += FastSearch(targets[0], paths[i]);  // code and tables into the caches first
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int j = 0; j < count; ++j) {
            const int i = (j + round) % count;  // each path first in turn
            const std::uint64_t start = Ticks();
            for (float t : targets) sink += FastSearch(t, paths[i]);
            const double ticks = static_cast<double>(Ticks() - start);
            choice.timings[i].ticks = std::min(choice.timings[i].ticks, ticks);
        }
    }
    g_timing_sink = sink;  // the results are not needed, only computed
    choice.path = FastestTimed(choice.timings, count);
    return choice;
}

bool AutoPathBeforeTiming(int searches, CpuFeatures cpu, SearchPath* paths) {
    return CandidatePaths(cpu, paths) == 1 || searches < kSearchesBeforeTiming;
}

const PathChoice& MeasuredChoice() {
    static const PathChoice choice = [] {
        const PathChoice measured = MeasurePaths(Features());
        g_measured.store(true, std::memory_order_release);
        return measured;
    }();
    return choice;
}

SearchPathScope::SearchPathScope(SearchPath path) : previous_(g_path) { g_path = path; }
SearchPathScope::~SearchPathScope() { g_path = previous_; }

void FindSynthDividers(double f_hz, std::uint32_t* r, std::uint16_t* n) {
    const DividerResult result = SearchSynthDividers(f_hz);
    *r = result.r;
    *n = result.n;
}

}  // namespace quorvel
