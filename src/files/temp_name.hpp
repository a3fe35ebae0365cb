// SPDX-License-Identifier: MIT
// The names of a save's temporary files, the same on every system. They are
// derived from the target's name, so that the next save of a target finds
// what a killed save of it left by trying a few names, whatever else its
// folder holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::detail {

inline constexpr char kTempPrefix[] = ".quorvel-";
// How many saves of one target may run at once on one machine.
inline constexpr int kTempSlots = 16;

// A machine's tag in such names: two machines saving into one shared folder
// never take each other's files. FNV-1a of its name as the system gives it.
std::uint32_t HostTagOf(std::string_view host_name);

// ".quorvel-<host>-<target>-": what every temporary name of the target begins with.
std::string TempFilePrefix(std::uint32_t host, std::string_view target_name);

// ".quorvel-<host>-<target>-<slot>.tmp": host as 8 hex digits, the target's
// name (within its folder, ASCII letters in lower case) as 16 (FNV-1a, 64
// bits), slot 0 to kTempSlots - 1 as one. Always 40 characters, however long
// the target's name.
std::string TempFileName(std::uint32_t host, std::string_view target_name, int slot);
// The same from the target's prefix (TempFilePrefix), made once for all its slots.
std::string TempFileNameOf(std::string_view prefix, int slot);

}  // namespace quorvel::detail
