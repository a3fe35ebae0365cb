// SPDX-License-Identifier: MIT
// The figures an EPROM programmer and a production record show for an image:
// byte sum, CRC-32 and SHA-256 of a run of bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

struct ByteChecksums {
    std::size_t bytes = 0;
    std::uint32_t sum32 = 0;  // every byte added as an unsigned number, modulo 2^32
    std::uint16_t sum16 = 0;  // the low 16 bits of sum32, as programmers display the sum
    std::uint32_t crc32 = 0;  // zlib's CRC-32 (the one of zip, PNG and Ethernet)
    std::array<std::uint8_t, 32> sha256{};
};

ByteChecksums ComputeChecksums(std::span<const std::uint8_t> bytes);

// The SHA-256 digest in lower-case hex, as sha256sum prints it.
std::string Sha256Hex(const ByteChecksums& sums);

}  // namespace quorvel
