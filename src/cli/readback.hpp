// SPDX-License-Identifier: MIT
// A chip read back from the programmer, held to its master image: what diff
// and verify --against say of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/inspect_core.hpp"
#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

// How much of a read-back is read: the largest 27C-series part (27C801). A
// dump of a larger part than the image's can hold the image at any offset.
inline constexpr std::size_t kReadbackCap = std::size_t{1} << 20;

// Reads at most kReadbackCap bytes of the file at path ("-": standard input)
// into bytes, and its first 32,768 into image (zero bytes where a short file
// ends), read telling what the file gave as for OpenImageArg. On failure says
// so on standard error, as OpenImageArg does, and returns false.
bool OpenReadbackArg(const std::string& path, std::vector<std::uint8_t>& bytes, EpromImage& image, IoResult& read);

// The diagnosis of readback as a read of master, one finding per fault (see
// DiagnoseReadback); without with_json each finding's json is left null.
std::vector<Finding> ReadbackDiagnosis(std::span<const std::uint8_t> master, std::span<const std::uint8_t> readback,
                                       bool with_json = true);

// The master of verify --against: its bytes as read (the first 32,768 at
// most) and its name for messages.
struct MasterImage {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Reads the master image at path, warning when it is not 32,768 bytes; on
// failure says so on standard error and returns false.
bool OpenMasterArg(const std::string& path, MasterImage& master);

// verify --against: nothing when readback is the master byte for byte; else
// a "master" finding (the bytes of the first 32,768 that differ) followed by
// the diagnosis.
std::vector<Finding> AgainstMasterFindings(const MasterImage& master, std::span<const std::uint8_t> readback,
                                           bool with_json = true);

}  // namespace quorvel::cli
