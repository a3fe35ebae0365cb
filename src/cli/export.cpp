// SPDX-License-Identifier: MIT
// export: the image as an EPROM programmer's load file.
#include <charconv>

#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
#include "cli/part_args.hpp"
#include "files/hex_export.hpp"
#include "files/image_file.hpp"
#include "files/report.hpp"
#include "files/terminal_text.hpp"

namespace quorvel::cli {

// Writes value as 0x and uppercase hex digits without leading zeros, so 4294934528 becomes
// 0xFFFF8000 and zero becomes 0x0.
std::string HexText(std::uint64_t value) {
    char digits[16];
    // A 64-bit value has at most 16 hex digits, so the buffer cannot run out. std::to_chars adds
    // no terminating zero, which is why the loop runs to the end pointer it returns.
    const char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    std::string text = "0x";
    // std::to_chars gives a to f in lower case. Only the digits pass through here, so the x of the
    // prefix stays small.
    for (const char* c = digits; c != end; ++c) text += *c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c;
    return text;
}

// On success error is left untouched. On failure it holds a complete message in which the user's
// text is quoted and escaped.
bool NumberArg(const std::string& option, const std::string& text, std::uint64_t& value, std::string& error) {
    if (ParseExportAddress(text, value)) return true;
    error = option + " " + QuotedEscaped(text) + " is not a number (decimal, or hex after 0x)";
    return false;
}

namespace {

// The layout the options ask for, or a usage message in *error.
bool LayoutArgs(const ExportOptions& options, ExportLayout& layout, std::string& error) {
    // main's IsMember admits only "16" and "32", which this always takes.
    ParseExportRecordBytes(options.record_bytes, layout.record_bytes);
    if (!NumberArg("offset", options.offset, layout.base, error)) return false;
    // This needs the base that NumberArg has just stored, so it must come after it.
    if (!ExportLayoutFits(kImageSize, layout)) {
        error = "offset " + QuotedEscaped(options.offset) +
                " puts the image's end past the 4 GiB a load file addresses "
                "(the highest offset for the " +
                std::to_string(kImageSize) + "-byte image is " + HexText(kExportAddressLimit - kImageSize) + ")";
        return false;
    }
    return true;
}

}  // namespace

int RunExport(const ExportOptions& options) {
    // main's IsMember admits only "ihex" and "srec", which this always takes.
    ExportFormat format = ExportFormat::kIntelHex;
    ParseExportFormat(options.format, format);
    ExportLayout layout;
    std::string usage;
    // The options are settled before the image is opened, so a bad offset ends with the usage code
    // and no input has been read.
    if (!LayoutArgs(options, layout, usage)) {
        Error(usage);
        return kExitUsage;
    }
    EpromImage image{};
    IoResult read;
    if (!OpenImageArg(options.image, image, read)) return kExitFailure;
    WarnAboutSize(options.image, read);
    const std::string header(NamePart(InputName(options.image)));
    // The whole load file is built in memory first. The bytes passed on are only a view of text,
    // which has to live until the write returns.
    if (options.output == kStandardStream) {
        const std::string text = ExportText(image, format, header, layout);
        return WriteStandardOutput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, false)
                   ? kExitOk
                   : kExitFailure;
    }
    IoResult written;
    // written serves both outcomes: it gives the reason when the export fails, and it goes to
    // WarnIfAny when the export succeeds.
    if (!ExportImage(options.output, image, format, header, &written, SystemFileOps(),
                     {ImageInput(options.image, read)}, layout)) {
        Error("cannot write " + QuotedEscaped(options.output) + ": " + written.Reason());
        return kExitFailure;
    }
    WarnIfAny(written);
    return kExitOk;
}

}  // namespace quorvel::cli
