// SPDX-License-Identifier: MIT
// The part an image is burnt into, as export and checksum take it on the
// command line: numbers read alike by both, and checksum's view of the
// programmer's whole buffer.
#pragma once

#include <cstdint>
#include <string>

#include "cli/commands.hpp"

namespace quorvel::cli {

// The numbers export and checksum take (an address, a size), read alike
// (decimal, or 0x and hex digits): false, with the usage message naming
// option and text in error, for anything else.
bool NumberArg(const std::string& option, const std::string& text, std::uint64_t& value, std::string& error);

// 0x and upper-case hex digits, as load files and programmers show numbers.
std::string HexText(std::uint64_t value);

// checksum's --device-bytes, --offset and --fill as typed. Without
// --device-bytes (given false) the figures are of the image's bytes alone.
struct PartArgs {
    bool given = false;
    std::string bytes;          // the part's size, decimal or 0x hex
    std::string offset = "0";   // the image's address in the part, as export's --offset
    std::string fill = "0xFF";  // the buffer's blank byte
};

// checksum, with the figures of the whole part when part.given.
int RunChecksum(const ChecksumOptions& options, const PartArgs& part);

}  // namespace quorvel::cli
