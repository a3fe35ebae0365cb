#include "image/divider_search.hpp"

#include <cmath>
#include <limits>

namespace quorvel {

std::int32_t RoundToLong(float x) {
    const double doubled = static_cast<double>(x) * 2.0;  // exact
    std::int64_t wide;
    if (std::isnan(doubled)) {
        wide = 0;
    } else if (doubled >= 9223372036854775808.0) {  // 2^63
        wide = std::numeric_limits<std::int64_t>::max();
    } else if (doubled < -9223372036854775808.0) {
        wide = std::numeric_limits<std::int64_t>::min();
    } else {
        wide = static_cast<std::int64_t>(doubled);  // truncation toward zero
    }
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
};

const StepTable& Steps() {
    static const StepTable table = [] {
        StepTable t{};
        for (std::int32_t k = 0; k < kCandidateCount; ++k) {
            t.step[k] = EvaluateCandidate(0.0f, static_cast<std::uint32_t>(kFirstCandidateR + k)).step;
        }
        return t;
    }();
    return table;
}

// Below this target every ratio Q stays under 2^23 (the smallest step is
// above 3000 Hz), so N converts to a single exactly and every operation can be
// done in single precision with the same result as the general path: each is
// then one correctly rounded operation on singles. The loop has no branches,
// which lets the compiler vectorise it.
constexpr float kFastTargetLimit = 8388608.0f * 3000.0f;

// The first candidate with the smallest error: a later candidate replaces the
// best only when strictly better, so the smallest R wins a tie. Found as the
// minimum (a reduction the compiler vectorises), then its first occurrence.
// The errors hold no NaN, so both steps agree with one strict-less scan.
std::int32_t FirstMinimum(const float* errors) {
    // Eight running minima keep the loop free of one long dependency chain.
    constexpr std::int32_t kLanes = 8;
    float lane[kLanes];
    for (std::int32_t j = 0; j < kLanes; ++j) lane[j] = errors[j];
    std::int32_t k = kLanes;
    for (; k + kLanes <= kCandidateCount; k += kLanes) {
        for (std::int32_t j = 0; j < kLanes; ++j) lane[j] = errors[k + j] < lane[j] ? errors[k + j] : lane[j];
    }
    float smallest = lane[0];
    for (std::int32_t j = 1; j < kLanes; ++j) smallest = lane[j] < smallest ? lane[j] : smallest;
    for (; k < kCandidateCount; ++k) smallest = errors[k] < smallest ? errors[k] : smallest;
    k = 0;
    while (errors[k] != smallest) ++k;
    return k;
}

// The same for errors that may hold NaN (the general path): one strict scan.
std::int32_t FirstMinimumScan(const float* errors) {
    std::int32_t best = 0;
    for (std::int32_t k = 1; k < kCandidateCount; ++k) {
        if (errors[k] < errors[best]) best = k;
    }
    return best;
}

}  // namespace

DividerResult SearchSynthDividers(double f_hz) {
    DividerResult result;
    const float target = ToSingle(kDerived.synth_offset_hz + f_hz);
    result.target_hz = target;

    alignas(32) float errors[kCandidateCount];
    const bool fast = std::fabs(target) < kFastTargetLimit;
    if (fast) {
        const float* steps = Steps().step;
        for (std::int32_t k = 0; k < kCandidateCount; ++k) {
            const float ratio = target / steps[k];
            std::int32_t t = static_cast<std::int32_t>(ratio * 2.0f);  // |2Q| < 2^24: defined
            t += t & 1;
            const std::int32_t n = t >> 1;
            const float approx = static_cast<float>(n) * steps[k];
            errors[k] = std::fabs(target - approx);
        }
    } else {
        // Far outside the band (or NaN): the general path, with its saturating rounding.
        for (std::int32_t k = 0; k < kCandidateCount; ++k) {
            errors[k] = EvaluateCandidate(target, static_cast<std::uint32_t>(kFirstCandidateR + k)).error;
        }
    }
    const std::int32_t best = fast ? FirstMinimum(errors) : FirstMinimumScan(errors);
    const Candidate chosen = EvaluateCandidate(target, static_cast<std::uint32_t>(kFirstCandidateR + best));
    result.r = static_cast<std::uint32_t>(kFirstCandidateR + best);
    result.full_n = chosen.n;
    result.n = static_cast<std::uint16_t>(static_cast<std::uint32_t>(chosen.n));
    result.error_hz = chosen.error;
    return result;
}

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
