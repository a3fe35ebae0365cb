// SPDX-License-Identifier: MIT
// SHA-256 (FIPS 180-4), written out here rather than taken from a library:
// one hash of 32 KB is all the programs need, and a library of its own would
// cost every start of quorvel-cli more than all its hashing. The block
// function has a plain form and one on the SHA extensions (sha256rnds2),
// chosen once by what the processor has.
#include <algorithm>
#include <cstring>

#include "files/checksum_paths.hpp"
#include "files/checksum_vectors.hpp"
#include "image/cpu_features.hpp"

namespace quorvel {

// The round constants and the initial value.
alignas(16) const std::uint32_t checksum_vectors::kSha256Round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};
const std::uint32_t checksum_vectors::kSha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

namespace {

using checksum_vectors::kSha256Round;

using BlockFunction = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

void PlainBlocks(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = BigEndian32(blocks + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 =
                h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Round[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef QUORVEL_CHECKSUM_VECTORS
__attribute__((target("sha,sse4.1"))) void ShaExtensionBlocks(std::uint32_t* state, const std::uint8_t* blocks,
                                                              std::size_t count) {
    checksum_vectors::ShaState sha;
    sha.Load(state);
    for (; count > 0; --count, blocks += 64) {
        __m128i raw[4];
        checksum_vectors::Load64(blocks, raw);
        sha.Block(raw);
    }
    sha.Store(state);
}
#endif

bool HasShaExtensions() {
#ifdef QUORVEL_CHECKSUM_VECTORS
    // Asked at the first hash, not at program start (ProcessorFeatures asks
    // once and keeps the answer).
    const CpuFeatures cpu = ProcessorFeatures();
    return cpu.ssse3 && cpu.sse41 && cpu.sha;
#else
    return false;
#endif
}

BlockFunction Blocks(ChecksumPath path) {
#ifdef QUORVEL_CHECKSUM_VECTORS
    if (path != ChecksumPath::kPlain && HasShaExtensions()) return ShaExtensionBlocks;
#endif
    (void)path;
    return PlainBlocks;
}

}  // namespace

bool Sha256Fast() { return HasShaExtensions(); }

void checksum_vectors::Sha256Finish(std::uint32_t* state, const std::uint8_t* rest, std::size_t rest_bytes,
                                    std::uint64_t total_bytes, std::uint8_t* digest, bool fast) {
    // The last bytes, 0x80, zeros and the length in bits, in one or two blocks.
    std::uint8_t tail[128] = {};
    std::copy_n(rest, rest_bytes, tail);  // under one block: what Blocks left
    tail[rest_bytes] = 0x80;
    const std::size_t tail_size = rest_bytes < 56 ? 64 : 128;
    const std::uint64_t bits = total_bytes * 8;
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Blocks(fast ? ChecksumPath::kFast : ChecksumPath::kPlain)(state, tail, tail_size / 64);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
    }
}

void Sha256(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& out, ChecksumPath path) {
    std::uint32_t state[8];
    std::memcpy(state, checksum_vectors::kSha256Initial, sizeof state);
    const std::size_t whole = bytes.size() / 64;
    if (whole > 0) Blocks(path)(state, bytes.data(), whole);
    checksum_vectors::Sha256Finish(state, bytes.data() + whole * 64, bytes.size() % 64, bytes.size(), out.data(),
                                   path != ChecksumPath::kPlain);
}

}  // namespace quorvel
