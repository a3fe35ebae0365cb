// SPDX-License-Identifier: MIT
#include "files/temp_name.hpp"

#include <cstdio>

namespace quorvel::detail {

std::uint32_t HostTagOf(std::string_view host_name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : host_name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::string TempFileName(std::uint32_t host, std::string_view target_name, int slot) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    // ASCII letters in one case: Windows takes "RADIO.BIN" for "radio.bin", and
    // a save by either name must find what a killed save by the other left.
    // (Two POSIX targets that differ only so share their slots, which is safe.)
    for (const char c : target_name) {
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        h = (h ^ static_cast<unsigned char>(folded)) * 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s%08x-%016llx-%x.tmp", kTempPrefix, static_cast<unsigned>(host),
                  static_cast<unsigned long long>(h), static_cast<unsigned>(slot) & 0xFu);
    return name;
}

}  // namespace quorvel::detail
