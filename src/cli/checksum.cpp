// SPDX-License-Identifier: MIT
// checksum: the figures an EPROM programmer shows after it reads or burns a
// chip, and that production records keep for each image.
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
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
        Error("no sha256sum line for " + Quote(InputName(path)) + ": " + read.Reason());
        return false;
    }
    WarnAboutSize(path, read, "the line is of the bytes it holds");
    const ByteChecksums sums = ComputeChecksums(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::string line;
    if (!Sha256sumLine(path, sums, line)) {
        Error("no sha256sum line for " + Quote(path) + ": its name holds control bytes that sha256sum cannot escape");
        return false;
    }
    std::cout << line << '\n';
    return true;
}

}  // namespace

int RunChecksum(const ChecksumOptions& options) {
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
        WarnAboutSize(path, read, "the figures are of the bytes it holds");
        const ByteChecksums sums = ImageChecksums(image, read);
        if (options.json) {
            Json entry{{"file", JsonText(name)}};
            entry.update(ChecksumJson(sums));
            images.push_back(entry);
        } else {
            std::cout << ChecksumLine(name, sums) << '\n';
        }
    }
    if (options.json) std::cout << JsonDocument(Json{{"format", kJsonFormat}, {"images", images}}) << '\n';
    return all_done ? kExitOk : kExitFailure;
}

}  // namespace quorvel::cli
