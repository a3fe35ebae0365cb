// SPDX-License-Identifier: MIT
#include "image/cpu_features.hpp"

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace quorvel {
namespace {

std::atomic<int> g_probes{0};

CpuFeatures Probe() {
    g_probes.fetch_add(1, std::memory_order_relaxed);
    return SystemCpuFeatures();
}

}  // namespace

// Leaf 1 gives SSSE3, SSE4.1, PCLMULQDQ, FMA, AVX and OSXSAVE; leaf 7 AVX2 and SHA.
// AVX2 and FMA count only where the system saves the YMM registers (OSXSAVE,
// and XCR0 holding the SSE and AVX state), as the compiler's own check does.
CpuFeatures CpuidFeatures() {
    CpuFeatures cpu;
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    const unsigned top = __get_cpuid_max(0, nullptr);
    if (top < 1) return cpu;
    __cpuid(1, a, b, c, d);
    cpu.ssse3 = (c & bit_SSSE3) != 0;
    cpu.sse41 = (c & bit_SSE4_1) != 0;
    cpu.pclmul = (c & bit_PCLMUL) != 0;
    const bool fma = (c & bit_FMA) != 0;
    bool ymm = false;
    if ((c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
        unsigned xcr0_low = 0, xcr0_high = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        ymm = (xcr0_low & 6u) == 6u;
    }
    if (top < 7) return cpu;
    __cpuid_count(7, 0, a, b, c, d);
    cpu.sha = (b & bit_SHA) != 0;
    cpu.avx2 = ymm && (b & bit_AVX2) != 0;
    cpu.fma = cpu.avx2 && fma;
#endif
    return cpu;
}

CpuFeatures ProcessorFeatures() {
    static const CpuFeatures cpu = Probe();
    return cpu;
}

int CpuProbeCount() { return g_probes.load(std::memory_order_relaxed); }

}  // namespace quorvel
