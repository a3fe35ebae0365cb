// SPDX-License-Identifier: MIT
// The figures an EPROM programmer and a production record show for an image:
// byte sum, CRC-32 and SHA-256 of a run of bytes, and of the whole part when
// the image sits in a larger EPROM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

struct ByteChecksums {
    std::size_t bytes = 0;
    std::uint32_t sum32 = 0;  // every byte added as an unsigned number, modulo 2^32
    std::uint16_t sum16 = 0;  // the low 16 bits of sum32, as programmers display the sum
    std::uint32_t crc32 = 0;  // the CRC-32 of zip, PNG and Ethernet
    std::array<std::uint8_t, 32> sha256{};
};

ByteChecksums ComputeChecksums(std::span<const std::uint8_t> bytes);

// The SHA-256 digest in lower-case hex, as sha256sum prints it.
std::string Sha256Hex(const ByteChecksums& sums);

// A sum as a programmer displays it: 0x and upper-case hex digits, at least
// digits of them ("0x8A3C" for a sum16, "0x007F8A3C" for a sum32 or a CRC-32).
std::string SumHex(std::uint32_t sum, int digits);

// A programmer sums its whole buffer, the size of the part: an image in a
// larger EPROM (the upper half of a 27C512) is summed with the blank bytes
// around it, which the image's own figures leave out.
struct DeviceBuffer {
    std::uint64_t bytes = 0;   // the part's size
    std::uint64_t offset = 0;  // where the image's first byte goes
    std::uint8_t fill = 0xFF;  // the programmer's blank, where the image is not
};

// The buffer is held in memory to be hashed: 64 MiB, a 512-Mbit part, is
// far beyond any EPROM this image goes into.
inline constexpr std::uint64_t kDeviceBytesMax = std::uint64_t{64} << 20;

// True when image_bytes bytes from offset end within the part, and the part
// is at most kDeviceBytesMax.
bool DeviceBufferFits(std::size_t image_bytes, const DeviceBuffer& device);

// The figures of the part's buffer: device.bytes of device.fill with image
// at device.offset. The buffer must fit (DeviceBufferFits).
ByteChecksums ComputeDeviceChecksums(std::span<const std::uint8_t> image, const DeviceBuffer& device);

// A fill byte typed by a user, as ParseExportAddress reads numbers (decimal,
// or 0x and hex digits) and at most 0xFF; false, fill unchanged, otherwise.
bool ParseFillByte(std::string_view text, std::uint8_t& fill);

}  // namespace quorvel
