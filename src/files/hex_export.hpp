// SPDX-License-Identifier: MIT
// The image as an EPROM programmer's load file: Intel HEX or Motorola
// S-records, 32 (or 16) data bytes per record from address 0 (or the address
// of the image in a larger chip), upper-case hex, LF line ends. Every byte is
// written, 0xFF runs included, so a programmer that fills gaps with its own
// blank value still gets the image exactly. Both formats address at most
// 4 GiB; inputs are expected to be far smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/file_io.hpp"

namespace quorvel {

enum class ExportFormat { kIntelHex, kSRecord };

inline constexpr std::size_t kExportRecordBytes = 32;      // data bytes per record by default
inline constexpr std::size_t kExportRecordBytesMax = 250;  // an S3 record's count byte holds 4 + 250 + 1
inline constexpr std::size_t kSRecordHeaderMax = 64;       // bytes of the S0 text kept
inline constexpr std::uint64_t kExportAddressLimit = std::uint64_t{1} << 32;  // both formats' 4 GiB

// Where the load file puts the bytes and how it cuts them into records.
struct ExportLayout {
    std::uint64_t base = 0;                         // address of the first byte
    std::size_t record_bytes = kExportRecordBytes;  // 1 to kExportRecordBytesMax
};

// "ihex" or "srec" into format; false (format unchanged) for anything else.
bool ParseExportFormat(std::string_view text, ExportFormat& format);

// A base address typed by a user: decimal digits, or 0x (0X) and hex digits;
// nothing else, no sign, no spaces. A number too large for 64 bits is taken
// as the largest there is (it fits no layout either way). False, address
// unchanged, when text is not such a number.
bool ParseExportAddress(std::string_view text, std::uint64_t& address);

// "16" or "32", the record sizes EPROM programmers expect, into record_bytes;
// false (record_bytes unchanged) for anything else.
bool ParseExportRecordBytes(std::string_view text, std::size_t& record_bytes);

// True when size bytes from base end at or below the 4 GiB the formats
// address, and the record size is one they can carry.
bool ExportLayoutFits(std::size_t size, const ExportLayout& layout);

// Data records (type 00) and the end record :00000001FF. An extended linear
// address record (type 04) comes before the first record whose upper 16
// address bits are not those in force (0 at the start), and records are cut
// at each 64 KiB boundary, so none wraps within its segment. layout must fit.
std::string IntelHexText(std::span<const std::uint8_t> bytes, const ExportLayout& layout = {});

// An S0 record carrying the first 64 bytes of header (any bytes), data
// records, a count record and the end record (start address 0). Addresses are
// 16 bits (S1, S9) while the highest fits, else 24 bits (S2, S8), else 32 bits
// (S3, S7); the count is S5, or S6 past 65,535 records. layout must fit.
std::string SRecordText(std::span<const std::uint8_t> bytes, std::string_view header, const ExportLayout& layout = {});

// The load file's text in format (the layout must fit).
std::string ExportText(std::span<const std::uint8_t> bytes, ExportFormat format, std::string_view header,
                       const ExportLayout& layout = {});

// Writes bytes to path in format through WriteFileSafely, so an old file at
// path survives any failure and none of inputs is replaced. Returns 1 on
// success; 0 with the reason in *result otherwise (a layout that does not fit
// is refused, EINVAL, before anything is written).
int ExportImage(const std::string& path, std::span<const std::uint8_t> bytes, ExportFormat format,
                std::string_view header, IoResult* result = nullptr, const FileOps& ops = SystemFileOps(),
                const Inputs& inputs = {}, const ExportLayout& layout = {});

}  // namespace quorvel
