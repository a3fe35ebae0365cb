// SPDX-License-Identifier: MIT
// The vector steps of the checksums, shared by their own functions
// (crc32.cpp, sha256.cpp) and by the pass that computes all three at once
// (checksum.cpp): SHA-256 on the SHA extensions, one 64-byte block a step,
// and CRC-32 folded 64 bytes a step with pclmulqdq. x86 only; each function
// carries the instructions it needs as a target attribute, and the callers
// check the processor first.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_CHECKSUM_VECTORS 1
#endif

namespace quorvel::checksum_vectors {

// The plain CRC-32 step over n bytes of the running (inverted) register c.
std::uint32_t Crc32PlainUpdate(std::uint32_t c, const std::uint8_t* p, std::size_t n);

// SHA-256's round constants and initial state, and its last step: the bytes
// after the whole blocks (fewer than 64), the padding and the length, then
// the digest (32 bytes), on the SHA extensions where fast and they are there.
extern const std::uint32_t kSha256Round[64];
extern const std::uint32_t kSha256Initial[8];
void Sha256Finish(std::uint32_t* state, const std::uint8_t* rest, std::size_t rest_bytes, std::uint64_t total_bytes,
                  std::uint8_t* digest, bool fast);

#ifdef QUORVEL_CHECKSUM_VECTORS

// The SHA extensions keep the state as two vectors, ABEF and CDGH, and do two
// rounds per sha256rnds2; sha256msg1 and sha256msg2 extend the message four
// words at a time. Group g does rounds 4g..4g+3 with message vector m[g % 4].
struct ShaState {
    __m128i abef, cdgh;

    __attribute__((target("sha,sse4.1"))) void Load(const std::uint32_t* state) {
        const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
        const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
        const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
        const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
        abef = _mm_alignr_epi8(cdab, efgh, 8);
        cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    }

    __attribute__((target("sha,sse4.1"))) void Store(std::uint32_t* state) const {
        const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
        const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
    }

    // One 64-byte block, given as its four 16-byte pieces as loaded.
    __attribute__((target("sha,sse4.1"))) void Block(const __m128i raw[4]) {
        const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) m[i] = _mm_shuffle_epi8(raw[i], byte_swap);
            // Unrolled whole, so that g is a constant and m[] stays in registers.
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i& now = m[g % 4];
            __m128i& next = m[(g + 1) % 4];
            __m128i& before = m[(g + 3) % 4];
            __m128i k = _mm_add_epi32(now, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256Round + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
            if (g >= 3 && g <= 14) {
                next = _mm_add_epi32(next, _mm_alignr_epi8(now, before, 4));
                next = _mm_sha256msg2_epu32(next, now);
            }
            k = _mm_shuffle_epi32(k, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
            if (g >= 1 && g <= 12) before = _mm_sha256msg1_epu32(before, now);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
};

// CRC-32 folded four 128-bit lanes at a time, the method of Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ". The constants:
// x^(4*128+32) and x^(4*128-32) mod P for four lanes, x^(128+32) and
// x^(128-32) for one, x^64 for the 64-bit step, and Barrett's quotient and
// polynomial, all bit-reflected (as Linux's crc32-pclmul has them).
struct CrcFolder {
    __m128i x[4];

    __attribute__((target("pclmul,sse4.1"))) static __m128i Fold(__m128i v, __m128i k) {
        return _mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x00), _mm_clmulepi64_si128(v, k, 0x11));
    }

    // The first 64 bytes, with the running register c.
    __attribute__((target("pclmul,sse4.1"))) void Start(const __m128i raw[4], std::uint32_t c) {
        x[0] = _mm_xor_si128(raw[0], _mm_cvtsi32_si128(static_cast<int>(c)));
        x[1] = raw[1];
        x[2] = raw[2];
        x[3] = raw[3];
    }

    // Each next 64 bytes.
    __attribute__((target("pclmul,sse4.1"))) void Step(const __m128i raw[4]) {
        const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
        for (int i = 0; i < 4; ++i) x[i] = _mm_xor_si128(Fold(x[i], k1k2), raw[i]);
    }

    // The register after the n bytes at p that follow (any n), still inverted.
    __attribute__((target("pclmul,sse4.1"))) std::uint32_t Finish(const std::uint8_t* p, std::size_t n) const {
        const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
        const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
        const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
        const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
        __m128i v = _mm_xor_si128(Fold(x[0], k3k4), x[1]);
        v = _mm_xor_si128(Fold(v, k3k4), x[2]);
        v = _mm_xor_si128(Fold(v, k3k4), x[3]);
        for (; n >= 16; n -= 16, p += 16) {
            v = _mm_xor_si128(Fold(v, k3k4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        }
        // 128 bits to 64, 64 to 32, then Barrett's reduction to the remainder.
        v = _mm_xor_si128(_mm_clmulepi64_si128(v, k3k4, 0x10), _mm_srli_si128(v, 8));
        v = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(v, low32), k5, 0x00), _mm_srli_si128(v, 4));
        __m128i t = _mm_clmulepi64_si128(_mm_and_si128(v, low32), poly, 0x10);
        t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
        const auto c = static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, v), 1));
        return Crc32PlainUpdate(c, p, n);
    }
};

__attribute__((target("sse4.1"))) inline void Load64(const std::uint8_t* p, __m128i raw[4]) {
    for (int i = 0; i < 4; ++i) raw[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
}

#endif

}  // namespace quorvel::checksum_vectors
