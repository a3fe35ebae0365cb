#include "files/hex_export.hpp"

#include <algorithm>
#include <array>

namespace quorvel {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, std::uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// ':' count, 16-bit address, type, data, and the two's complement of the sum
// of all the bytes before it.
void AppendIntelRecord(std::string& out, std::uint16_t address, std::uint8_t type,
                       std::span<const std::uint8_t> data) {
    const std::array<std::uint8_t, 4> head = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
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
    AppendHexByte(out, static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    out += '\n';
}

// 'S' type, count (address, data and checksum bytes), the address in
// address_bytes bytes, data, and the one's complement of the sum of the count,
// address and data bytes.
void AppendSRecord(std::string& out, char type, std::uint32_t address, int address_bytes,
                   std::span<const std::uint8_t> data) {
    const auto count = static_cast<std::uint8_t>(static_cast<std::size_t>(address_bytes) + data.size() + 1);
    unsigned sum = count;
    out += 'S';
    out += type;
    AppendHexByte(out, count);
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

std::string IntelHexText(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() / kExportRecordBytes + 2) * (11 + 2 * kExportRecordBytes + 1) + 16);
    for (std::size_t offset = 0; offset < bytes.size(); offset += kExportRecordBytes) {
        // Records are 32-byte aligned, so none crosses a 64 KiB boundary.
        if (offset != 0 && offset % 0x10000 == 0) {
            const auto upper = static_cast<std::uint16_t>(offset >> 16);
            const std::uint8_t segment[] = {static_cast<std::uint8_t>(upper >> 8),
                                            static_cast<std::uint8_t>(upper & 0xFF)};
            AppendIntelRecord(out, 0, 0x04, segment);
        }
        const std::size_t length = std::min(kExportRecordBytes, bytes.size() - offset);
        AppendIntelRecord(out, static_cast<std::uint16_t>(offset & 0xFFFF), 0x00, bytes.subspan(offset, length));
    }
    AppendIntelRecord(out, 0, 0x01, {});
    return out;
}

std::string SRecordText(std::span<const std::uint8_t> bytes, std::string_view header) {
    // The narrowest address field that holds the last address, for the data
    // records and the end record alike.
    const std::size_t last = bytes.empty() ? 0 : bytes.size() - 1;
    const int address_bytes = last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
    const char data_type = static_cast<char>('1' + (address_bytes - 2));  // S1, S2, S3
    const char end_type = static_cast<char>('9' - (address_bytes - 2));   // S9, S8, S7

    std::string out;
    out.reserve((bytes.size() / kExportRecordBytes + 4) * (10 + 2 * kExportRecordBytes + 1) +
                2 * kSRecordHeaderMax);
    const std::string_view kept = header.substr(0, std::min(header.size(), kSRecordHeaderMax));
    AppendSRecord(out, '0', 0, 2,
                  {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()});
    std::size_t records = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kExportRecordBytes, ++records) {
        const std::size_t length = std::min(kExportRecordBytes, bytes.size() - offset);
        AppendSRecord(out, data_type, static_cast<std::uint32_t>(offset), address_bytes,
                      bytes.subspan(offset, length));
    }
    // The count record is optional in the format; past 24 bits there is none.
    if (records <= 0xFFFF) {
        AppendSRecord(out, '5', static_cast<std::uint32_t>(records), 2, {});
    } else if (records <= 0xFFFFFF) {
        AppendSRecord(out, '6', static_cast<std::uint32_t>(records), 3, {});
    }
    AppendSRecord(out, end_type, 0, address_bytes, {});
    return out;
}

int ExportImage(const std::string& path, std::span<const std::uint8_t> bytes, ExportFormat format,
                std::string_view header, IoResult* result, const FileOps& ops, const Inputs& inputs) {
    const std::string text =
        format == ExportFormat::kIntelHex ? IntelHexText(bytes) : SRecordText(bytes, header);
    return WriteFileSafely(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, result,
                           ops, inputs);
}

}  // namespace quorvel
