// SPDX-License-Identifier: MIT
// The name of a save's temporary file, the same on every system, and what a
// later save reads from it to tell whether the file was left by a killed one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::detail {

inline constexpr char kTempPrefix[] = ".quorvel-";

// A machine's tag in such names: process ids mean something only on the
// machine that made them. FNV-1a of its name as the system gives it.
std::uint32_t HostTagOf(std::string_view host_name);

// ".quorvel-<host>-<pid>-<random>.tmp", host as 8 hex digits.
std::string TempFileName(std::uint32_t host, long long pid, std::uint64_t random);

// The process that made the temporary file name (a bare name, no folder):
// its id when name is exactly what TempFileName gives for the machine host
// and a process other than self; otherwise 0, and the file is nobody's to
// remove.
long long LeftoverOwner(const char* name, std::uint32_t host, long long self);

}  // namespace quorvel::detail
