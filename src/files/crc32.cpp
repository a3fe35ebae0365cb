// SPDX-License-Identifier: MIT
// CRC-32 (the reflected polynomial 0xEDB88320 of zip and PNG), written out
// here rather than taken from zlib, for the same reason as SHA-256: a library
// loaded for one checksum costs every start more than the checksum. The plain
// form reads eight bytes a step through eight tables made at compile time;
// the fast one folds 64 bytes a step with carry-less multiplication
// (pclmulqdq), the method of Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ", and hands the last bytes to the plain form.
#include <cstring>

#include "files/checksum_paths.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_CLMUL 1
#endif

namespace quorvel {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

struct SliceTables {
    std::uint32_t t[8][256];
};

constexpr SliceTables MakeSliceTables() {
    SliceTables s{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? kPolynomial ^ (c >> 1) : c >> 1;
        s.t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (int k = 1; k < 8; ++k) s.t[k][n] = (s.t[k - 1][n] >> 8) ^ s.t[0][s.t[k - 1][n] & 0xFFu];
    }
    return s;
}
constexpr SliceTables kSlices = MakeSliceTables();
static_assert(kSlices.t[0][1] == 0x77073096u && kSlices.t[0][255] == 0x2D02EF8Du);

// c is the running register (already inverted).
std::uint32_t PlainUpdate(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    const auto& t = kSlices.t;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                      std::uint32_t{p[3]} << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef QUORVEL_CLMUL
// The folding constants: x^(4*128+32) and x^(4*128-32) mod P for four lanes
// at once, x^(128+32) and x^(128-32) for one, x^64 for the 64-bit step, and
// Barrett's quotient and polynomial, all bit-reflected (as Linux's
// crc32-pclmul has them).
__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t ClmulUpdate(std::uint32_t c, const std::uint8_t* p,
                                                                   std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    auto load = [](const std::uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };

    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x0 = _mm_xor_si128(Fold(x0, k1k2), load(p));
        x1 = _mm_xor_si128(Fold(x1, k1k2), load(p + 16));
        x2 = _mm_xor_si128(Fold(x2, k1k2), load(p + 32));
        x3 = _mm_xor_si128(Fold(x3, k1k2), load(p + 48));
    }
    __m128i x = _mm_xor_si128(Fold(x0, k3k4), x1);
    x = _mm_xor_si128(Fold(x, k3k4), x2);
    x = _mm_xor_si128(Fold(x, k3k4), x3);
    for (; n >= 16; n -= 16, p += 16) x = _mm_xor_si128(Fold(x, k3k4), load(p));
    // 128 bits to 64, 64 to 32, then Barrett's reduction to the remainder.
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k3k4, 0x10), _mm_srli_si128(x, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    c = static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
    return PlainUpdate(c, p, n);
}
#endif

bool HasClmul() {
#ifdef QUORVEL_CLMUL
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

}  // namespace

bool Crc32Fast() { return HasClmul(); }

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, ChecksumPath path) {
    std::uint32_t c = 0xFFFFFFFFu;
#ifdef QUORVEL_CLMUL
    if (path != ChecksumPath::kPlain && bytes.size() >= 64 && HasClmul())
        return ~ClmulUpdate(c, bytes.data(), bytes.size());
#endif
    (void)path;
    if (!bytes.empty()) c = PlainUpdate(c, bytes.data(), bytes.size());
    return ~c;
}

}  // namespace quorvel
