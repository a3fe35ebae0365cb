// SPDX-License-Identifier: MIT
// checksum: the figures an EPROM programmer shows after it reads or burns a
// chip, and that production records keep for each image.
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
#include "cli/part_args.hpp"
#include "files/checksum.hpp"
#include "files/terminal_text.hpp"

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// sha256sum -c hashes a file whole, so a --sha256sum line must be of the whole
// file, not of the 32,768 bytes an image read takes. An image is 32 KB; the
// cap only keeps a wrong argument (a disk image) from filling the memory.
constexpr std::size_t kSha256sumFileCap = std::size_t{8} << 20;

// The line sha256sum prints for name, so that sha256sum -c reads it back:
// with a backslash, line feed or carriage return in the name, those are
// escaped and the line begins with a backslash. Other control bytes would go
// to the terminal raw (sha256sum has no escape for them), so such a name gets
// no line: false.
bool Sha256sumLine(const std::string& name, const ByteChecksums& sums, std::string& line) {
    std::string escaped;
    for (char c : name) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    if (EscapeControls(escaped) != escaped) return false;
    line = (escaped != name ? "\\" : "") + Sha256Hex(sums) + "  " + escaped;
    return true;
}

// Prints the sha256sum line of the file at path ("-": standard input), its
// bytes all read; false, with the reason on standard error, when it gets none.
bool PrintSha256sumLine(const std::string& path) {
    std::string bytes;
    IoResult read;
    if (!ReadWholeInput(path, kSha256sumFileCap, "a file for --sha256sum", bytes, &read)) {
        Error("no sha256sum line for " + QuotedEscaped(InputName(path)) + ": " + read.Reason());
        return false;
    }
    WarnAboutSize(path, read, "the line is of the bytes it holds");
    const ByteChecksums sums = ComputeChecksums(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::string line;
    if (!Sha256sumLine(path, sums, line)) {
        Error("no sha256sum line for " + QuotedEscaped(path) +
              ": its name holds control bytes that sha256sum cannot escape");
        return false;
    }
    std::cout << line << '\n';
    return true;
}

// The part the options name, or a usage message in error.
bool DeviceArgs(const PartArgs& args, DeviceBuffer& device, std::string& error) {
    if (!NumberArg("device-bytes", args.bytes, device.bytes, error)) return false;
    if (!NumberArg("offset", args.offset, device.offset, error)) return false;
    if (!ParseFillByte(args.fill, device.fill)) {
        error = "fill " + QuotedEscaped(args.fill) + " is not a byte (0 to 255, or 0x00 to 0xFF)";
        return false;
    }
    const std::string part = " a part of " + std::to_string(device.bytes) + " bytes (" + HexText(device.bytes) + ")";
    if (device.bytes > kDeviceBytesMax) {
        error = "device-bytes " + QuotedEscaped(args.bytes) + " is more than checksum holds: at most " +
                std::to_string(kDeviceBytesMax) + " bytes (" + HexText(kDeviceBytesMax) + ", 64 MiB)";
        return false;
    }
    if (!DeviceBufferFits(kImageSize, device)) {
        const std::string image = "the " + std::to_string(kImageSize) + "-byte image";
        error = device.bytes < kImageSize ? image + " does not fit in" + part
                                          : image + " at offset " + HexText(device.offset) + " does not fit in" + part +
                                                "; the highest offset there is " + HexText(device.bytes - kImageSize);
        return false;
    }
    return true;
}

// checksum --json's object for one image: the figures that verify and show
// give too, each sum also as the hex text a programmer shows.
Json ChecksumEntry(const std::string& name, const ByteChecksums& sums, const DeviceBuffer* device) {
    Json entry{{"file", JsonText(name)}};
    const Json figures = ChecksumJson(sums);
    for (const auto& [key, value] : figures.items()) {
        entry[key] = value;
        if (key == "sum32") entry["sum32_hex"] = SumHex(sums.sum32, 8);
        if (key == "sum16") entry["sum16_hex"] = SumHex(sums.sum16, 4);
    }
    if (device) entry["device"] = {{"bytes", device->bytes}, {"offset", device->offset}, {"fill", device->fill}};
    return entry;
}

}  // namespace

int RunChecksum(const ChecksumOptions& options) { return RunChecksum(options, PartArgs{}); }

int RunChecksum(const ChecksumOptions& options, const PartArgs& part) {
    DeviceBuffer device;
    const bool in_part = part.given;
    if (in_part) {
        std::string usage;
        if (!DeviceArgs(part, device, usage)) {
            Error(usage);
            return kExitUsage;
        }
    }
    if (!StandardInputOnce(options.images)) return kExitUsage;
    Json images = Json::array();
    bool all_done = true;
    for (const std::string& path : options.images) {
        if (options.sha256sum) {
            all_done = PrintSha256sumLine(path) && all_done;
            continue;
        }
        const std::string name = InputName(path);  // sha256sum's lines keep "-", as sha256sum writes it
        EpromImage image{};
        IoResult read;
        if (!OpenImageArg(path, image, read)) {  // says why on standard error; the others still get their figures
            all_done = false;
            if (options.json) images.push_back({{"file", JsonText(name)}, {"error", JsonText(read.Reason())}});
            continue;
        }
        WarnAboutSize(path, read,
                      in_part ? "the figures are of the bytes it holds, with the fill after them"
                              : "the figures are of the bytes it holds");
        const ByteChecksums sums =
            in_part ? ComputeDeviceChecksums(
                          std::span<const std::uint8_t>(image.data(), std::min(read.bytes, image.size())), device)
                    : ImageChecksums(image, read);
        if (options.json) {
            images.push_back(ChecksumEntry(name, sums, in_part ? &device : nullptr));
        } else {
            std::cout << ChecksumLine(name, sums) << '\n';
        }
    }
    if (options.json) std::cout << JsonDocument(Json{{"format", kJsonFormat}, {"images", images}}) << '\n';
    return all_done ? kExitOk : kExitFailure;
}

}  // namespace quorvel::cli
