// SPDX-License-Identifier: MIT
// The checksums of checksum.cpp for Windows: the same sums and zlib's CRC-32,
// with SHA-256 from the system's CNG (bcrypt.dll), as Debian has no nettle
// for Windows.
#include "files/checksum.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <limits>

namespace quorvel {

namespace {

// CNG takes a length of type ULONG: fed in pieces that fit. A failure of the
// system's own hash provider leaves no digest to show, so it ends the run.
void Sha256(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& out) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (status >= 0) status = ::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
    for (std::span<const std::uint8_t> rest = bytes; status >= 0 && !rest.empty();) {
        const std::size_t n = std::min<std::size_t>(rest.size(), std::numeric_limits<ULONG>::max());
        status = ::BCryptHashData(hash, const_cast<PUCHAR>(rest.data()), static_cast<ULONG>(n), 0);
        rest = rest.subspan(n);
    }
    if (status >= 0) status = ::BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0);
    if (hash) ::BCryptDestroyHash(hash);
    if (alg) ::BCryptCloseAlgorithmProvider(alg, 0);
    if (status < 0) {
        std::fprintf(stderr, "quorvel: SHA-256 failed (NTSTATUS 0x%08lx)\n", static_cast<unsigned long>(status));
        std::abort();
    }
}

}  // namespace

ByteChecksums ComputeChecksums(std::span<const std::uint8_t> bytes) {
    ByteChecksums sums;
    sums.bytes = bytes.size();
    for (std::uint8_t b : bytes) sums.sum32 += b;  // unsigned: wraps as the programmer's counter does
    sums.sum16 = static_cast<std::uint16_t>(sums.sum32 & 0xFFFFu);

    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (std::span<const std::uint8_t> rest = bytes; !rest.empty();) {
        const std::size_t n = std::min<std::size_t>(rest.size(), std::numeric_limits<uInt>::max());
        crc = ::crc32(crc, rest.data(), static_cast<uInt>(n));
        rest = rest.subspan(n);
    }
    sums.crc32 = static_cast<std::uint32_t>(crc);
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

}  // namespace quorvel
