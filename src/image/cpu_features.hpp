// SPDX-License-Identifier: MIT
// What the processor offers the programs' fast paths (the divider search's
// vector loops, the checksums' instructions), asked once, at the first call:
// never at program start, since each cpuid instruction is slow in a virtual
// machine and most commands need none of it.
#pragma once

namespace quorvel {

struct CpuFeatures {
    bool avx2 = false;  // usable: the processor has it and the system saves the YMM registers
    bool fma = false;   // AVX2 and FMA both
    bool ssse3 = false;
    bool sse41 = false;
    bool pclmul = false;  // carry-less multiplication
    bool sha = false;     // the SHA extensions
};

// Asked at the first call, then kept: of the system where it keeps the
// answers (glibc asks the processor for itself as it loads a program), else
// of the processor (three cpuid instructions on x86-64); on any other
// processor type, none of them.
CpuFeatures ProcessorFeatures();

// The system's answers: SystemCpuFeatures (in the system's half), and the
// processor's own (cpuid), which a system without answers of its own gives.
CpuFeatures SystemCpuFeatures();
CpuFeatures CpuidFeatures();

// How many times this process asked the processor: 0 until a fast path needed
// to know, 1 after.
int CpuProbeCount();

}  // namespace quorvel
