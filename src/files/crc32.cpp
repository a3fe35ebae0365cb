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
#include "files/checksum_vectors.hpp"
#include "image/cpu_features.hpp"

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

}  // namespace

// c is the running register (already inverted).
std::uint32_t checksum_vectors::Crc32PlainUpdate(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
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

namespace {

#ifdef QUORVEL_CHECKSUM_VECTORS
__attribute__((target("pclmul,sse4.1"))) std::uint32_t ClmulUpdate(std::uint32_t c, const std::uint8_t* p,
                                                                   std::size_t n) {
    checksum_vectors::CrcFolder folder;
    __m128i raw[4];
    checksum_vectors::Load64(p, raw);
    folder.Start(raw, c);
    for (p += 64, n -= 64; n >= 64; n -= 64, p += 64) {
        checksum_vectors::Load64(p, raw);
        folder.Step(raw);
    }
    return folder.Finish(p, n);
}
#endif

bool HasClmul() {
#ifdef QUORVEL_CHECKSUM_VECTORS
    // Asked at the first checksum, not at program start (see sha256.cpp).
    const CpuFeatures cpu = ProcessorFeatures();
    return cpu.pclmul && cpu.sse41;
#else
    return false;
#endif
}

}  // namespace

bool Crc32Fast() { return HasClmul(); }

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, ChecksumPath path) {
    std::uint32_t c = 0xFFFFFFFFu;
#ifdef QUORVEL_CHECKSUM_VECTORS
    if (path != ChecksumPath::kPlain && bytes.size() >= 64 && HasClmul())
        return ~ClmulUpdate(c, bytes.data(), bytes.size());
#endif
    (void)path;
    if (!bytes.empty()) c = checksum_vectors::Crc32PlainUpdate(c, bytes.data(), bytes.size());
    return ~c;
}

}  // namespace quorvel
