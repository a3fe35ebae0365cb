// SPDX-License-Identifier: MIT
// What the processor offers, as glibc found it: it asks the processor while
// it loads the program (for its own string functions) and keeps the answers,
// with what the system enables and what GLIBC_TUNABLES takes away. Asking the
// processor again would cost three cpuid instructions, each slow in a
// virtual machine.
#include "image/cpu_features.hpp"

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is written in C; g++'s <stdbool.h> gives C++ its _Bool, clang's
// only outside strict ISO mode.
#ifndef _Bool
#define _Bool bool
#define QUORVEL_BOOL_FOR_GLIBC
#endif
#include <sys/platform/x86.h>
#ifdef QUORVEL_BOOL_FOR_GLIBC
#undef _Bool
#undef QUORVEL_BOOL_FOR_GLIBC
#endif
#define QUORVEL_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace quorvel {

#if defined(QUORVEL_GLIBC_CPU_FEATURES)
CpuFeatures SystemCpuFeatures() {
    CpuFeatures cpu;
    cpu.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
    cpu.sse41 = CPU_FEATURE_ACTIVE(SSE4_1);
    cpu.pclmul = CPU_FEATURE_ACTIVE(PCLMULQDQ);
    cpu.sha = CPU_FEATURE_ACTIVE(SHA);
    cpu.avx2 = CPU_FEATURE_ACTIVE(AVX2);  // active: the system saves the YMM registers
    cpu.fma = cpu.avx2 && CPU_FEATURE_ACTIVE(FMA);
    return cpu;
}
#else
CpuFeatures SystemCpuFeatures() { return CpuidFeatures(); }
#endif

}  // namespace quorvel
