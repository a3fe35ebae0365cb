// SPDX-License-Identifier: MIT
// SHA-256 from nettle.
#include <nettle/sha2.h>

#include "files/sha256.hpp"

namespace quorvel {

void Sha256(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& out) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    if (!bytes.empty()) sha256_update(&ctx, bytes.size(), bytes.data());  // an empty span may have no pointer
    sha256_digest(&ctx, out.size(), out.data());
}

}  // namespace quorvel
