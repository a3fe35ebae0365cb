// SPDX-License-Identifier: MIT
#include "files/temp_name.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quorvel::detail {

std::uint32_t HostTagOf(std::string_view host_name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : host_name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::string TempFileName(std::uint32_t host, long long pid, std::uint64_t random) {
    char name[80];
    std::snprintf(name, sizeof name, "%s%08x-%lld-%016llx.tmp", kTempPrefix, static_cast<unsigned>(host), pid,
                  static_cast<unsigned long long>(random));
    return name;
}

long long LeftoverOwner(const char* name, std::uint32_t host, long long self) {
    constexpr std::size_t kPrefixLength = sizeof kTempPrefix - 1;
    if (std::strncmp(name, kTempPrefix, kPrefixLength) != 0) return 0;
    unsigned tag = 0;
    long long pid = 0;
    unsigned long long random = 0;
    if (std::sscanf(name + kPrefixLength, "%8x-%lld-%16llx.tmp", &tag, &pid, &random) != 3) return 0;
    // Larger ids than any system of ours gives would not survive the cast to
    // its own type: such a name is nobody's.
    if (tag != host || pid <= 0 || pid > std::numeric_limits<std::int32_t>::max() || pid == self) return 0;
    // Only the name a save makes counts: no sign, blank, short or upper-case
    // field, nothing after ".tmp".
    if (TempFileName(tag, pid, random) != name) return 0;
    return pid;
}

}  // namespace quorvel::detail
