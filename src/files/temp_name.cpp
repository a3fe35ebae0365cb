// SPDX-License-Identifier: MIT
#include "files/temp_name.hpp"

namespace quorvel::detail {

namespace {

void AppendHex(std::string& out, std::uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) out += "0123456789abcdef"[(value >> (4 * i)) & 0xFu];
}

}  // namespace

std::uint32_t HostTagOf(std::string_view host_name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : host_name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::string TempFilePrefix(std::uint32_t host, std::string_view target_name) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    // ASCII letters in one case: Windows takes "RADIO.BIN" for "radio.bin", and
    // a save by either name must find what a killed save by the other left.
    // (Two POSIX targets that differ only so share their slots, which is safe.)
    for (const char c : target_name) {
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        h = (h ^ static_cast<unsigned char>(folded)) * 1099511628211ull;
    }
    std::string name = kTempPrefix;
    AppendHex(name, host, 8);
    name += '-';
    AppendHex(name, h, 16);
    name += '-';
    return name;
}

std::string TempFileNameOf(std::string_view prefix, int slot) {
    std::string name(prefix);
    AppendHex(name, static_cast<unsigned>(slot) & 0xFu, 1);
    return name + ".tmp";
}

std::string TempFileName(std::uint32_t host, std::string_view target_name, int slot) {
    return TempFileNameOf(TempFilePrefix(host, target_name), slot);
}

}  // namespace quorvel::detail
