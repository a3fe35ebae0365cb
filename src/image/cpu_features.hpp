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

// Asked at the first call (three cpuid instructions on x86-64), then kept; on
// any other processor type, none of them.
CpuFeatures ProcessorFeatures();

// How many times this process asked the processor: 0 until a fast path needed
// to know, 1 after.
int CpuProbeCount();

}  // namespace quorvel
