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

DividerResult SearchSynthDividers(double f_hz) {
    DividerResult result;
    result.target_hz = ToSingle(kDerived.synth_offset_hz + f_hz);
    Candidate best = EvaluateCandidate(result.target_hz, kFirstCandidateR);
    std::uint32_t best_r = kFirstCandidateR;
    for (std::int32_t k = 1; k < kCandidateCount; ++k) {
        const std::uint32_t r = static_cast<std::uint32_t>(kFirstCandidateR + k);
        const Candidate c = EvaluateCandidate(result.target_hz, r);
        // Strictly less: among equal errors the smallest R stays.
        if (c.error < best.error) {
            best = c;
            best_r = r;
        }
    }
    result.r = best_r;
    result.full_n = best.n;
    result.n = static_cast<std::uint16_t>(static_cast<std::uint32_t>(best.n));
    result.error_hz = best.error;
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
