// SPDX-License-Identifier: MIT
#include "files/checksum.hpp"

#include "files/hex_export.hpp"
#include "files/sha256.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace quorvel {

ByteChecksums ComputeChecksums(std::span<const std::uint8_t> bytes) {
    ByteChecksums sums;
    sums.bytes = bytes.size();
    for (std::uint8_t b : bytes) sums.sum32 += b;  // unsigned: wraps as the programmer's counter does
    sums.sum16 = static_cast<std::uint16_t>(sums.sum32 & 0xFFFFu);

    // zlib takes a length of type uInt: feed it in pieces that fit.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (std::span<const std::uint8_t> rest = bytes; !rest.empty();) {
        const std::size_t n = std::min<std::size_t>(rest.size(), std::numeric_limits<uInt>::max());
        crc = ::crc32(crc, rest.data(), static_cast<uInt>(n));
        rest = rest.subspan(n);
    }
    sums.crc32 = static_cast<std::uint32_t>(crc);

    Sha256(bytes, sums.sha256);
    return sums;
}

std::string Sha256Hex(const ByteChecksums& sums) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : sums.sha256) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

bool DeviceBufferFits(std::size_t image_bytes, const DeviceBuffer& device) {
    return device.bytes <= kDeviceBytesMax && device.offset <= device.bytes &&
           image_bytes <= device.bytes - device.offset;
}

ByteChecksums ComputeDeviceChecksums(std::span<const std::uint8_t> image, const DeviceBuffer& device) {
    // The buffer itself, as the programmer holds it: one path for every
    // figure, so the CRC and SHA-256 are those of a padded raw binary too.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(device.bytes), device.fill);
    std::copy(image.begin(), image.end(), buffer.begin() + static_cast<std::ptrdiff_t>(device.offset));
    return ComputeChecksums(buffer);
}

bool ParseFillByte(std::string_view text, std::uint8_t& fill) {
    std::uint64_t value = 0;
    if (!ParseExportAddress(text, value) || value > 0xFF) return false;
    fill = static_cast<std::uint8_t>(value);
    return true;
}

}  // namespace quorvel
