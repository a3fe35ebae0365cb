#include "image/divider_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quorvel {

std::int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();  // 2^63
    if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int32_t RoundToLong(float x) {
    const std::int64_t wide = TruncateToInt64(static_cast<double>(x) * 2.0);  // the product is exact
    // Low 32 bits, made even by adding one to an odd value, halved. Unsigned
    // arithmetic keeps the wrap at 2^31 defined.
    std::uint32_t t = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide));
    if (t & 1u) t += 1u;
    return static_cast<std::int32_t>(t) / 2;
}

Candidate EvaluateCandidate(float target_hz, std::uint32_t r) {
    // Each quantity is one operation rounded to single. The operands are
    // singles, so forming it in double and rounding once gives that result.
    Candidate c;
    c.step = static_cast<float>(kReferenceHz / static_cast<double>(r));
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

const StepTable& Steps() {
    static const StepTable table = [] {
        StepTable t{};
        for (std::int32_t k = 0; k < kCandidateCount; ++k) {
            t.step[k] = EvaluateCandidate(0.0f, static_cast<std::uint32_t>(kFirstCandidateR + k)).step;
            t.recip[k] = static_cast<float>(1.0 / static_cast<double>(t.step[k]));
        }
        return t;
    }();
    return table;
}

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

#if defined(__SSE2__)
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
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, running);
    float smallest = lanes[0];
    for (int j = 1; j < 8; ++j) smallest = std::min(smallest, lanes[j]);
    return FastErrorsScalar(target, steps, errors, k, smallest);
}

// Q = T / S for eight candidates without a division: the quotient estimated
// with the rounded reciprocal, then corrected once by its remainder, which the
// fused multiply-add forms exactly. For every single-precision T from
// kFmaLowestTarget up to the fast path's limit and every step of the table this
// is the correctly rounded quotient, bit for bit: quorvel_quotient_check
// compares it with the division for every one of them.
__attribute__((target("avx2,fma"))) inline __m256 RatiosFma8(__m256 t8, const float* step, const float* recip) {
    const __m256 s = _mm256_loadu_ps(step);
    const __m256 y = _mm256_loadu_ps(recip);
    const __m256 q0 = _mm256_mul_ps(t8, y);
    const __m256 rem = _mm256_fnmadd_ps(q0, s, t8);  // T - q0 x S, exact
    return _mm256_fmadd_ps(rem, y, q0);
}

// The candidate loop on AVX2 with FMA, for T from kFmaLowestTarget up to the
// fast path's limit: the same errors as the division loops.
//
// N = RoundToLong(Q) = floor(Q + 1/2) for Q >= 0. Here every Q lies in
// [1/2, 2^23), and there floor(RN(Q + 1/2)) = floor(Q + 1/2): the sum is a
// multiple of Q's ulp, so it can round only when it enters the next binade,
// [2^e, 2^e + 1/2), where the nearest single is still at least 2^e and below
// 2^e + 1. So N is a floor of one rounded sum, with no integer conversion.
__attribute__((target("avx2,fma"))) float FastErrorsAvx2Fma(float target, const StepTable& table, float* errors) {
    const __m256 t8 = _mm256_set1_ps(target);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 running = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    std::int32_t k = 0;
    for (; k + 8 <= kCandidateCount; k += 8) {
        const __m256 ratio = RatiosFma8(t8, table.step + k, table.recip + k);
        const __m256 n = _mm256_floor_ps(_mm256_add_ps(ratio, half));
        const __m256 approx = _mm256_mul_ps(n, _mm256_loadu_ps(table.step + k));
        const __m256 error = _mm256_and_ps(_mm256_sub_ps(t8, approx), abs_mask);
        _mm256_store_ps(errors + k, error);
        running = _mm256_min_ps(running, error);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, running);
    float smallest = lanes[0];
    for (int j = 1; j < 8; ++j) smallest = std::min(smallest, lanes[j]);
    return FastErrorsScalar(target, table.step, errors, k, smallest);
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
#endif

SearchPath g_path = SearchPath::kAuto;

SearchPath ChosenPath() {
#if defined(__SSE2__)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    static const bool has_fma = has_avx2 && __builtin_cpu_supports("fma");
    switch (g_path) {
        case SearchPath::kAuto: return has_fma ? SearchPath::kAvx2Fma : has_avx2 ? SearchPath::kAvx2 : SearchPath::kSse2;
        case SearchPath::kAvx2Fma: return has_fma ? g_path : has_avx2 ? SearchPath::kAvx2 : SearchPath::kSse2;
        case SearchPath::kAvx2: return has_avx2 ? g_path : SearchPath::kSse2;
        default: return g_path;
    }
#else
    return SearchPath::kScalar;
#endif
}

// The index of the first candidate with the smallest error, for a target
// inside the fast path's limit. A later candidate replaces the best only when
// strictly better, so among equal errors the smallest R wins; no error is NaN
// here, so the first occurrence of the minimum is that candidate.
std::int32_t FastSearch(float target) {
    const StepTable& table = Steps();
    const float* steps = table.step;
    alignas(32) float errors[kCandidateCount];
    float smallest;
    SearchPath path = ChosenPath();
    if (path == SearchPath::kAvx2Fma && !(target >= kFmaLowestTarget)) path = SearchPath::kAvx2;
    switch (path) {
#if defined(__SSE2__)
        case SearchPath::kAvx2Fma: smallest = FastErrorsAvx2Fma(target, table, errors); break;
        case SearchPath::kAvx2: smallest = FastErrorsAvx2(target, steps, errors); break;
        case SearchPath::kSse2: smallest = FastErrorsSse2(target, steps, errors); break;
#endif
        default:
            smallest = FastErrorsScalar(target, steps, errors, 0, std::numeric_limits<float>::infinity());
            break;
    }
    std::int32_t first = 0;
#if defined(__SSE2__)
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

}  // namespace

DividerResult SearchSynthDividers(double f_hz) {
    DividerResult result;
    const float target = ToSingle(kDerived.synth_offset_hz + f_hz);
    result.target_hz = target;

    const std::int32_t best = std::fabs(target) < kFastTargetLimit ? FastSearch(target) : GeneralSearch(target);
    const Candidate chosen = EvaluateCandidate(target, static_cast<std::uint32_t>(kFirstCandidateR + best));
    result.r = static_cast<std::uint32_t>(kFirstCandidateR + best);
    result.full_n = chosen.n;
    result.n = static_cast<std::uint16_t>(static_cast<std::uint32_t>(chosen.n));
    result.error_hz = chosen.error;
    return result;
}

bool RatiosFma(float target, float* ratios) {
#if defined(__SSE2__)
    static const bool has_fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!has_fma) return false;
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

void FindSynthDividers(double f_hz, std::uint32_t* r, std::uint16_t* n) {
    const DividerResult result = SearchSynthDividers(f_hz);
    *r = result.r;
    *n = result.n;
}

double SynthesizedHz(std::uint32_t r, std::int32_t n) {
    if (r == 0) return 0.0;
    return static_cast<double>(n) * kReferenceHz / static_cast<double>(r) - kDerived.synth_offset_hz;
}

}  // namespace quorvel
