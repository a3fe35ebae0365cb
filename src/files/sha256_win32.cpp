// SPDX-License-Identifier: MIT
// SHA-256 on Windows, from the system's CNG (bcrypt.dll): Debian has no
// nettle for Windows.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "files/sha256.hpp"

namespace quorvel {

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

}  // namespace quorvel
