// SPDX-License-Identifier: MIT
// Exhaustive checks of the division-free search, over every single-precision
// target T from kFmaLowestTarget up to kFastTargetLimit (the targets those
// paths serve; negative targets and smaller ones take a division loop):
//   1. the quotient of the AVX2/FMA loop, for every one of the 1366 steps S,
//      is bit for bit the correctly rounded T / S;
//   2. the phase filter picks the same candidate as that loop, which
//      evaluates every candidate.
//
// Usage: quorvel_search_check [THREADS]   (exit 0: all equal; 1: a mismatch,
// printed; 2: this processor has no AVX2/FMA, nothing to check)
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "image/divider_search_internal.hpp"

using namespace quorvel;

namespace {

// Runs check(T) for every target of the range on threads; check prints and
// returns false on a mismatch. Returns whether every target passed.
bool ForEveryTarget(unsigned threads, const char* what, const std::function<bool(float)>& check) {
    const std::uint32_t lo = std::bit_cast<std::uint32_t>(kFmaLowestTarget);
    const std::uint32_t hi = std::bit_cast<std::uint32_t>(kFastTargetLimit);  // exclusive
    constexpr std::uint32_t kChunk = 1u << 16;
    std::atomic<std::uint32_t> next{lo};
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> checked{0};
    const auto start = std::chrono::steady_clock::now();
    auto work = [&] {
        for (;;) {
            const std::uint32_t begin = next.fetch_add(kChunk);
            if (begin >= hi || failed) return;
            const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{begin} + kChunk, hi));
            for (std::uint32_t bits = begin; bits < end; ++bits) {
                if (!check(std::bit_cast<float>(bits))) {
                    failed = true;
                    return;
                }
            }
            checked += end - begin;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed || checked.load() != hi - lo) return false;
    std::printf("%s: all %llu targets (%.1f s, %u threads)\n", what, static_cast<unsigned long long>(checked.load()),
                seconds, threads);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10))
                                      : std::max(1u, std::thread::hardware_concurrency());
    float probe[kCandidateCount];
    if (!RatiosFma(1.0e7f, probe)) {
        std::puts("this processor has no AVX2 with FMA: those paths never run here, nothing to check");
        return 2;
    }
    const float* steps = CandidateSteps();
    std::atomic<bool> reported{false};

    const bool quotients =
        ForEveryTarget(threads, "FMA quotient equals the division for each of the 1366 steps", [&](float t) {
            float fma[kCandidateCount];
            RatiosFma(t, fma);
            for (std::int32_t k = 0; k < kCandidateCount; ++k) {
                const float div = t / steps[k];
                if (std::bit_cast<std::uint32_t>(div) != std::bit_cast<std::uint32_t>(fma[k])) {
                    if (!reported.exchange(true)) {
                        std::printf("MISMATCH: T = %.9g (0x%08x), R = %d, S = %.9g: division %.9g, FMA %.9g\n",
                                    static_cast<double>(t), std::bit_cast<std::uint32_t>(t), kFirstCandidateR + k,
                                    static_cast<double>(steps[k]), static_cast<double>(div),
                                    static_cast<double>(fma[k]));
                        std::fflush(stdout);
                    }
                    return false;
                }
            }
            return true;
        });
    if (!quotients) return 1;

    const bool searches = ForEveryTarget(threads, "phase filter picks the candidate of the full loop", [&](float t) {
        const std::int32_t full = SearchCandidateIndex(t, SearchPath::kAvx2Fma);
        const std::int32_t phase = SearchCandidateIndex(t, SearchPath::kPhase);
        if (full == phase) return true;
        if (!reported.exchange(true)) {
            std::printf("MISMATCH: T = %.9g (0x%08x): full loop R = %d, phase filter R = %d\n", static_cast<double>(t),
                        std::bit_cast<std::uint32_t>(t), kFirstCandidateR + full, kFirstCandidateR + phase);
            std::fflush(stdout);
        }
        return false;
    });
    return searches ? 0 : 1;
}
