// SPDX-License-Identifier: MIT
// The checksums' own computations, each with a plain loop and, where the
// processor has the instructions, a faster one (SSE2 for the byte sum, the
// SHA extensions for SHA-256, carry-less multiplication for CRC-32). Every
// path gives the same figures; the tests hold the fast ones to the plain ones.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorvel {

enum class ChecksumPath {
    kAuto,   // the fastest this processor has
    kPlain,  // portable C++, one byte or one word at a time
    kFast,   // the vector instructions (falls back to kPlain where they are missing)
};

// True when kFast really runs vector code here, for each checksum.
struct FastChecksums {
    bool byte_sum = false;
    bool sha256 = false;
    bool crc32 = false;
};
FastChecksums FastChecksumsHere();
bool Sha256Fast();  // in sha256.cpp
bool Crc32Fast();   // in crc32.cpp

// Every byte added as an unsigned number, modulo 2^32.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes, ChecksumPath path = ChecksumPath::kAuto);

// The CRC-32 of zip, PNG and Ethernet (reflected polynomial 0xEDB88320,
// initial and final value all ones).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, ChecksumPath path = ChecksumPath::kAuto);

void Sha256(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& out,
            ChecksumPath path = ChecksumPath::kAuto);

}  // namespace quorvel
