// SPDX-License-Identifier: MIT
#include "files/hex_export.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

namespace quorvel {

namespace {

// Turns a span of bytes into the text of an Intel HEX or S-record load file and passes it to
// WriteFileSafely. ExportImage checks the layout first, then ExportText picks one of two builders,
// which cut the bytes into records and append each, checksum included, to one string. The builders
// do not check the layout themselves: a record_bytes of 0 would divide by zero in their reserve
// calls, so a direct caller needs ExportLayoutFits to hold first. The parsers turn text into the
// format, base address and record size, and set their output only when they return true.
constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, std::uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// ':' count, 16-bit address, type, data, and the two's complement of the sum
// of all the bytes before it.
void AppendIntelRecord(std::string& out, std::uint16_t address, std::uint8_t type, std::span<const std::uint8_t> data) {
    // The length field is one byte, so data must hold at most 255 bytes; a longer span would be
    // written whole under a truncated length.
    const std::array<std::uint8_t, 4> head = {static_cast<std::uint8_t>(data.size()),
                                              static_cast<std::uint8_t>(address >> 8),
                                              static_cast<std::uint8_t>(address & 0xFF), type};
    unsigned sum = 0;
    out += ':';
    for (std::uint8_t b : head) {
        AppendHexByte(out, b);
        sum += b;
    }
    for (std::uint8_t b : data) {
        AppendHexByte(out, b);
        sum += b;
    }
    // When the low byte of the sum is 0, 0x100 is cut to 00 by the cast. A type 04 record for
    // upper half 0001 sums to 02 + 04 + 01 = 07 and ends in F9.
    AppendHexByte(out, static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    out += '\n';
}

// 'S' type, count (address, data and checksum bytes), the address in
// address_bytes bytes, data, and the one's complement of the sum of the count,
// address and data bytes.
void AppendSRecord(std::string& out, char type, std::uint32_t address, int address_bytes,
                   std::span<const std::uint8_t> data) {
    // With a 4-byte address and 32 data bytes this is 4 + 32 + 1 = 37, written 25. At 250 data
    // bytes it reaches 255, the most the byte holds.
    const auto count = static_cast<std::uint8_t>(static_cast<std::size_t>(address_bytes) + data.size() + 1);
    unsigned sum = count;
    out += 'S';
    out += type;
    AppendHexByte(out, count);
    // High byte first: 0x012345 in 3 bytes goes out as 01 23 45. Address bits above address_bytes
    // are dropped silently, so the caller must pick a wide enough field.
    for (int i = address_bytes - 1; i >= 0; --i) {
        const auto b = static_cast<std::uint8_t>(address >> (8 * i));
        AppendHexByte(out, b);
        sum += b;
    }
    for (std::uint8_t b : data) {
        AppendHexByte(out, b);
        sum += b;
    }
    AppendHexByte(out, static_cast<std::uint8_t>(~sum & 0xFF));
    out += '\n';
}

}  // namespace

bool ParseExportFormat(std::string_view text, ExportFormat& format) {
    if (text == "ihex") {
        format = ExportFormat::kIntelHex;
        return true;
    }
    if (text == "srec") {
        format = ExportFormat::kSRecord;
        return true;
    }
    return false;
}

bool ParseExportAddress(std::string_view text, std::uint64_t& address) {
    unsigned base = 10;
    // A bare "0x" is too short to count as a prefix; it is read as decimal and refused at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    std::uint64_t value = 0;
    bool saturated = false;
    for (const char c : text) {
        // By hand rather than strtoull: no locale, no sign, no leading spaces.
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tested before multiplying, so value never wraps. The loop runs on after saturation, so a
        // bad character later in the text still makes the whole text invalid.
        if (value > (UINT64_MAX - digit) / base)
            saturated = true;
        else
            value = value * base + digit;
    }
    address = saturated ? UINT64_MAX : value;
    return true;
}

bool ParseExportRecordBytes(std::string_view text, std::size_t& record_bytes) {
    if (text == "16" || text == "32") {
        record_bytes = text == "16" ? 16 : 32;
        return true;
    }
    return false;
}

bool ExportLayoutFits(std::size_t size, const ExportLayout& layout) {
    // The base is checked before the subtraction, which would wrap for a base past the limit. From
    // 0xFFFFFFF0, 16 bytes fit and 17 do not.
    return layout.record_bytes >= 1 && layout.record_bytes <= kExportRecordBytesMax &&
           layout.base <= kExportAddressLimit && size <= kExportAddressLimit - layout.base;
}

std::string IntelHexText(std::span<const std::uint8_t> bytes, const ExportLayout& layout) {
    const std::size_t record_bytes = layout.record_bytes;
    std::string out;
    // Only a capacity estimate: 11 characters around the data, two per data byte and the LF, with
    // room for the records added at 64 KiB boundaries.
    out.reserve((bytes.size() / record_bytes + bytes.size() / 0x10000 + 4) * (11 + 2 * record_bytes + 1));
    std::uint64_t upper = 0;  // the upper 16 address bits in force; 0 until a type 04 record
    for (std::size_t offset = 0; offset < bytes.size();) {
        const std::uint64_t address = layout.base + offset;
        // With base 0xFFF0 and 32 bytes, 16 go at FFF0, then a type 04 record sets 0001 and the
        // other 16 go at 0000.
        if ((address >> 16) != upper) {
            upper = address >> 16;
            const std::uint8_t segment[] = {static_cast<std::uint8_t>(upper >> 8),
                                            static_cast<std::uint8_t>(upper & 0xFF)};
            AppendIntelRecord(out, 0, 0x04, segment);
        }
        // A record ends at the next 64 KiB boundary: readers differ on
        // whether a record's address wraps there or carries on.
        const std::size_t to_boundary = 0x10000 - static_cast<std::size_t>(address & 0xFFFF);
        // All three limits are at least 1 here, so offset moves forward on every pass.
        const std::size_t length = std::min({record_bytes, bytes.size() - offset, to_boundary});
        AppendIntelRecord(out, static_cast<std::uint16_t>(address & 0xFFFF), 0x00, bytes.subspan(offset, length));
        offset += length;
    }
    AppendIntelRecord(out, 0, 0x01, {});
    return out;
}

std::string SRecordText(std::span<const std::uint8_t> bytes, std::string_view header, const ExportLayout& layout) {
    const std::size_t record_bytes = layout.record_bytes;
    // The narrowest address field that holds the highest address, for the
    // data records and the end record alike.
    const std::uint64_t last = layout.base + (bytes.empty() ? 0 : bytes.size() - 1);
    // With base 0xFFF0, 16 bytes end at 0xFFFF and take 2 address bytes; a 17th ends at 0x10000
    // and makes it 3.
    const int address_bytes = last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
    const char data_type = static_cast<char>('1' + (address_bytes - 2));  // S1, S2, S3
    const char end_type = static_cast<char>('9' - (address_bytes - 2));   // S9, S8, S7

    std::string out;
    out.reserve((bytes.size() / record_bytes + 4) * (10 + 2 * record_bytes + 1) + 2 * kSRecordHeaderMax);
    const std::string_view kept = header.substr(0, std::min(header.size(), kSRecordHeaderMax));
    AppendSRecord(out, '0', 0, 2, {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()});
    std::size_t records = 0;
    // No cut at 64 KiB is needed here, since each record carries its full address.
    for (std::size_t offset = 0; offset < bytes.size(); offset += record_bytes, ++records) {
        const std::size_t length = std::min(record_bytes, bytes.size() - offset);
        AppendSRecord(out, data_type, static_cast<std::uint32_t>(layout.base + offset), address_bytes,
                      bytes.subspan(offset, length));
    }
    // The count record is optional in the format; past 24 bits there is none.
    if (records <= 0xFFFF) {
        // 40 bytes at 32 per record make 2 records, giving S5030002FA. Empty input still gets a
        // count of 0.
        AppendSRecord(out, '5', static_cast<std::uint32_t>(records), 2, {});
    } else if (records <= 0xFFFFFF) {
        AppendSRecord(out, '6', static_cast<std::uint32_t>(records), 3, {});
    }
    AppendSRecord(out, end_type, 0, address_bytes, {});
    return out;
}

std::string ExportText(std::span<const std::uint8_t> bytes, ExportFormat format, std::string_view header,
                       const ExportLayout& layout) {
    return format == ExportFormat::kIntelHex ? IntelHexText(bytes, layout) : SRecordText(bytes, header, layout);
}

int ExportImage(const std::string& path, std::span<const std::uint8_t> bytes, ExportFormat format,
                std::string_view header, IoResult* result, const FileOps& ops, const Inputs& inputs,
                const ExportLayout& layout) {
    if (!ExportLayoutFits(bytes.size(), layout)) {
        if (result) {
            *result = {};
            result->error = EINVAL;
            // The record size is tested first, so when both it and the address range are wrong,
            // the message names the record size.
            result->detail = layout.record_bytes >= 1 && layout.record_bytes <= kExportRecordBytesMax
                                 ? "the bytes would reach past the 4 GiB the load file can address"
                                 : "a record cannot carry " + std::to_string(layout.record_bytes) + " data bytes";
        }
        return 0;
    }
    // The whole text is built in memory before the write, at more than two characters per image
    // byte.
    const std::string text = ExportText(bytes, format, header, layout);
    return WriteFileSafely(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, result, ops,
                           inputs);
}

}  // namespace quorvel
