// SPDX-License-Identifier: MIT
// What a chip read back from the programmer tells when it is not the master
// image: the classic faults of a burn or a read, each found only when it
// explains every byte that differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

enum class ReadbackFault {
    kBlank,        // every byte of the read-back is 0xFF: an erased or unprogrammed chip
    kPartlyBlank,  // runs of 0xFF where the master has data: programming stopped or skipped a block
    kAddressLine,  // an address line stuck at 0 or 1: one part of the chip repeats another
    kDataBit,      // a data line stuck at 0 or 1 in every byte
    kOffset,       // the master, or a part of it, at another address of the read-back
};

struct ReadbackFinding {
    ReadbackFault fault = ReadbackFault::kBlank;
    // kPartlyBlank: the blank run of the read-back. kOffset: the master's
    // addresses found in the read-back.
    std::size_t first = 0;
    std::size_t last = 0;
    // kPartlyBlank: bytes of the run where the master has data; kAddressLine
    // and kDataBit: bytes that differ; kBlank: the read-back's size.
    std::size_t count = 0;
    int line = 0;   // kAddressLine: k of Ak; kDataBit: k of Dk
    int level = 0;  // kAddressLine, kDataBit: the level it is stuck at, 0 or 1
    // kOffset: the read-back address that holds the master's address 0 (negative
    // when the read-back begins inside the master).
    std::int64_t offset = 0;
    bool whole = false;   // kOffset: the whole master was found
    bool to_end = false;  // kPartlyBlank: the run ends with the read-back (a 0xFF tail)
};

// A blank run that loses fewer data bytes of the master than this is damage,
// not a block the programmer left out.
inline constexpr std::size_t kBlankRunMinimum = 16;

// The faults that explain readback as a read of master, most specific
// first; empty when the two are equal or no fault explains the difference.
// Faults of one kind only are given: blank; else (same size only) the stuck
// address lines, the stuck data bits or the blank runs; else the offsets at
// which the whole master lies in the read-back, or (none) those at which at
// least a quarter of it does, every byte of the overlap equal.
std::vector<ReadbackFinding> DiagnoseReadback(std::span<const std::uint8_t> master,
                                              std::span<const std::uint8_t> readback);

}  // namespace quorvel
