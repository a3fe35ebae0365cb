// Exhaustive check of the division-free quotient of the AVX2/FMA candidate
// loop: for every single-precision target T from kFmaLowestTarget up to
// kFastTargetLimit and every one of the 1366 steps S, the quotient the loop
// forms must be bit for bit the correctly rounded T / S. Negative targets and
// targets below kFmaLowestTarget never take that loop.
//
// Usage: quorvel_quotient_check [THREADS]   (exit 0: all equal; 1: a mismatch,
// printed; 2: this processor has no AVX2/FMA, nothing to check)
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "image/divider_search.hpp"

using namespace quorvel;

int main(int argc, char** argv) {
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10))
                                      : std::max(1u, std::thread::hardware_concurrency());
    float probe[kCandidateCount];
    if (!RatiosFma(1.0e7f, probe)) {
        std::puts("this processor has no AVX2 with FMA: the loop never runs here, nothing to check");
        return 2;
    }
    const float* steps = CandidateSteps();
    const std::uint32_t lo = std::bit_cast<std::uint32_t>(kFmaLowestTarget);
    const std::uint32_t hi = std::bit_cast<std::uint32_t>(kFastTargetLimit);  // exclusive
    constexpr std::uint32_t kChunk = 1u << 16;
    std::atomic<std::uint32_t> next{lo};
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> checked{0};
    const auto start = std::chrono::steady_clock::now();

    auto work = [&] {
        float fma[kCandidateCount];
        for (;;) {
            const std::uint32_t begin = next.fetch_add(kChunk);
            if (begin >= hi || failed) return;
            const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{begin} + kChunk, hi);
            for (std::uint32_t bits = begin; bits < end; ++bits) {
                const float t = std::bit_cast<float>(bits);
                RatiosFma(t, fma);
                for (std::int32_t k = 0; k < kCandidateCount; ++k) {
                    const float div = t / steps[k];
                    if (std::bit_cast<std::uint32_t>(div) != std::bit_cast<std::uint32_t>(fma[k])) {
                        if (!failed.exchange(true)) {
                            std::printf("MISMATCH: T = %.9g (0x%08x), R = %d, S = %.9g: division %.9g, FMA %.9g\n",
                                        static_cast<double>(t), bits, kFirstCandidateR + k, static_cast<double>(steps[k]),
                                        static_cast<double>(div), static_cast<double>(fma[k]));
                        }
                        return;
                    }
                }
            }
            checked += end - begin;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) return 1;
    std::printf("quotient check: %llu targets x %d steps = %.4g quotients, all equal to the division (%.1f s, %u threads)\n",
                static_cast<unsigned long long>(checked.load()), kCandidateCount,
                static_cast<double>(checked.load()) * kCandidateCount, seconds, threads);
    return checked.load() == hi - lo ? 0 : 1;
}
