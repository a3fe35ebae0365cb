// The image as an EPROM programmer's load file: Intel HEX or Motorola
// S-records, 32 data bytes per record from address 0, upper-case hex, LF line
// ends. Every byte is written, 0xFF runs included, so a programmer that
// fills gaps with its own blank value still gets the image exactly. Both
// formats address at most 4 GiB; inputs are expected to be far smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/file_io.hpp"

namespace quorvel {

enum class ExportFormat { kIntelHex, kSRecord };

inline constexpr std::size_t kExportRecordBytes = 32;   // data bytes per record
inline constexpr std::size_t kSRecordHeaderMax = 64;    // bytes of the S0 text kept

// "ihex" or "srec" into format; false (format unchanged) for anything else.
bool ParseExportFormat(std::string_view text, ExportFormat& format);

// Data records (type 00) and the end record :00000001FF. Inputs beyond 64 KiB
// get an extended linear address record (type 04) before each further 64 KiB.
std::string IntelHexText(std::span<const std::uint8_t> bytes);

// An S0 record carrying the first 64 bytes of header (any bytes), data
// records, a count record and the end record. Addresses are 16 bits (S1, S9)
// while they fit, else 24 bits (S2, S8), else 32 bits (S3, S7); the count is
// S5, or S6 past 65,535 records.
std::string SRecordText(std::span<const std::uint8_t> bytes, std::string_view header);

// Writes bytes to path in format through WriteFileSafely, so an old file at
// path survives any failure and none of inputs is replaced. Returns 1 on
// success; 0 with the reason in *result otherwise.
int ExportImage(const std::string& path, std::span<const std::uint8_t> bytes, ExportFormat format,
                std::string_view header, IoResult* result = nullptr,
                const FileOps& ops = PosixFileOps(), const Inputs& inputs = {});

}  // namespace quorvel
