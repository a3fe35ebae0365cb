// SPDX-License-Identifier: MIT
// The SHA-256 of bytes, from the system's library: nettle on Linux, CNG on
// Windows (sha256_nettle.cpp, sha256_win32.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorvel {

void Sha256(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& out);

}  // namespace quorvel
