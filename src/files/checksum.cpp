// SPDX-License-Identifier: MIT
#include "files/checksum.hpp"

#include "files/checksum_paths.hpp"
#include "files/checksum_vectors.hpp"
#include "files/hex_export.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quorvel {

std::string SumHex(std::uint32_t sum, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(sum));
    return text;
}

namespace {

std::uint32_t PlainByteSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;  // unsigned: wraps as the programmer's counter does
    return sum;
}

#if defined(__SSE2__)
// psadbw adds 16 bytes into two 64-bit lanes at once; SSE2 is part of every
// x86-64 processor, so this path needs no check. The lanes' sum modulo 2^32
// is the plain sum's, whatever the length.
std::uint32_t VectorByteSum(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    for (; n >= 32; n -= 32, p += 32) {
        a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero));
        b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), zero));
    }
    a = _mm_add_epi64(a, b);
    const __m128i both = _mm_add_epi64(a, _mm_unpackhi_epi64(a, a));
    const auto sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(both));
    return sum + PlainByteSum({p, n});
}
constexpr bool kVectorByteSum = true;
#else
std::uint32_t VectorByteSum(std::span<const std::uint8_t> bytes) { return PlainByteSum(bytes); }
constexpr bool kVectorByteSum = false;
#endif

#ifdef QUORVEL_CHECKSUM_VECTORS
// The three figures in one pass over the bytes, 64 a step: the SHA-256
// rounds wait on each other, and the byte sum and the CRC's folding run in
// the time they leave. At least 64 bytes.
__attribute__((target("sha,sse4.1,pclmul"))) void AllInOnePass(std::span<const std::uint8_t> bytes,
                                                               ByteChecksums& sums) {
    const std::uint8_t* p = bytes.data();
    const std::size_t whole = bytes.size() / 64;
    std::uint32_t state[8];
    std::memcpy(state, checksum_vectors::kSha256Initial, sizeof state);
    checksum_vectors::ShaState sha;
    sha.Load(state);
    checksum_vectors::CrcFolder crc;
    const __m128i zero = _mm_setzero_si128();
    __m128i sum_a = zero, sum_b = zero;
    for (std::size_t b = 0; b < whole; ++b, p += 64) {
        __m128i raw[4];
        checksum_vectors::Load64(p, raw);
        if (b == 0) {
            crc.Start(raw, 0xFFFFFFFFu);
        } else {
            crc.Step(raw);
        }
        sum_a = _mm_add_epi64(sum_a, _mm_add_epi64(_mm_sad_epu8(raw[0], zero), _mm_sad_epu8(raw[1], zero)));
        sum_b = _mm_add_epi64(sum_b, _mm_add_epi64(_mm_sad_epu8(raw[2], zero), _mm_sad_epu8(raw[3], zero)));
        sha.Block(raw);
    }
    sha.Store(state);
    const std::size_t rest = bytes.size() % 64;
    sum_a = _mm_add_epi64(sum_a, sum_b);
    sums.sum32 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(sum_a, _mm_unpackhi_epi64(sum_a, sum_a)))) +
                 PlainByteSum({p, rest});
    sums.crc32 = ~crc.Finish(p, rest);
    checksum_vectors::Sha256Finish(state, p, rest, bytes.size(), sums.sha256.data(), true);
}
#endif

}  // namespace

FastChecksums FastChecksumsHere() { return {kVectorByteSum, Sha256Fast(), Crc32Fast()}; }

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes, ChecksumPath path) {
    return path == ChecksumPath::kPlain ? PlainByteSum(bytes) : VectorByteSum(bytes);
}

ByteChecksums ComputeChecksums(std::span<const std::uint8_t> bytes) {
    ByteChecksums sums;
    sums.bytes = bytes.size();
#ifdef QUORVEL_CHECKSUM_VECTORS
    static const bool all_fast = Sha256Fast() && Crc32Fast();
    if (all_fast && bytes.size() >= 64) {
        AllInOnePass(bytes, sums);
        sums.sum16 = static_cast<std::uint16_t>(sums.sum32 & 0xFFFFu);
        return sums;
    }
#endif
    sums.sum32 = ByteSum(bytes);
    sums.sum16 = static_cast<std::uint16_t>(sums.sum32 & 0xFFFFu);
    sums.crc32 = Crc32(bytes);
    Sha256(bytes, sums.sha256);
    return sums;
}

std::string Sha256Hex(const ByteChecksums& sums) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : sums.sha256) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

bool DeviceBufferFits(std::size_t image_bytes, const DeviceBuffer& device) {
    return device.bytes <= kDeviceBytesMax && device.offset <= device.bytes &&
           image_bytes <= device.bytes - device.offset;
}

ByteChecksums ComputeDeviceChecksums(std::span<const std::uint8_t> image, const DeviceBuffer& device) {
    // The buffer itself, as the programmer holds it: one path for every
    // figure, so the CRC and SHA-256 are those of a padded raw binary too.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(device.bytes), device.fill);
    std::copy(image.begin(), image.end(), buffer.begin() + static_cast<std::ptrdiff_t>(device.offset));
    return ComputeChecksums(buffer);
}

bool ParseFillByte(std::string_view text, std::uint8_t& fill) {
    std::uint64_t value = 0;
    if (!ParseExportAddress(text, value) || value > 0xFF) return false;
    fill = static_cast<std::uint8_t>(value);
    return true;
}

}  // namespace quorvel
