// SPDX-License-Identifier: MIT
#include "cli/cli_support.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "cli/commands.hpp"
#include "files/config_file.hpp"
#include "files/file_io.hpp"
#include "files/image_file.hpp"
#include "files/terminal_text.hpp"

namespace quorvel::cli {

// Gives the subcommands their common input, output and message handling. A failure is put into
// words on standard error here and handed back as false or a status, so a command only has to
// choose its exit status. Standard output is checked in two steps that share one stored errno:
// WriteStandardOutput notes why a write failed, and FinishStandardOutput, which must come after
// the last print, flushes and turns any failure into a message and a status. The checksum helpers
// build on each other, so the text line and the JSON object carry the same figures.
void Error(const std::string& message) { std::cerr << "quorvel-cli: " << EscapeControls(message) << '\n'; }
void Warning(const std::string& message) { std::cerr << "quorvel-cli: warning: " << EscapeControls(message) << '\n'; }

std::string InputName(const std::string& path) { return path == kStandardStream ? "standard input" : path; }

bool OpenImageArg(const std::string& path, EpromImage& image, IoResult& read) {
    // Straight into the image, not aside first as ReadImageFile reads for the
    // editor: a command has no image of its own to keep when the read fails.
    if (ReadFilePrefix(path, image.data(), image.size(), &read)) {
        // The buffer is cleared only behind the bytes read: a file of 8,192 bytes leaves 24,576
        // zeros, and nothing of an earlier content of image stays.
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(read.bytes), image.end(), std::uint8_t{0});
        return true;
    }
    Error("cannot open image " + QuotedEscaped(InputName(path)) + ": " + read.Reason());
    return false;
}

bool StandardInputOnce(const std::vector<std::string>& paths) {
    if (std::count(paths.begin(), paths.end(), kStandardStream) <= 1) return true;
    Error("standard input ('-') can be read only once");
    return false;
}

void WarnAboutSize(const std::string& path, const IoResult& read, const std::string& shorter) {
    // A longer file also fills the buffer with exactly 32,768 bytes, so the count alone cannot
    // tell it from a right one; longer does.
    if (read.bytes == kImageSize && !read.longer) return;
    if (read.longer) {
        // A negative size is no figure to print, so the message then gives only the lower bound.
        const std::string size = read.size >= 0 ? std::to_string(read.size) : "more than 32768";
        Warning(QuotedEscaped(InputName(path)) + " holds " + size + " bytes, not 32768; only its first 32768 are used");
    } else {
        // A caller that reads past the image size gets here with larger files too: checksum
        // --sha256sum reads a 40,000-byte file whole, and the message then says 40000 bytes.
        Warning(QuotedEscaped(InputName(path)) + " holds " + std::to_string(read.bytes) + " bytes, not 32768; " +
                shorter);
    }
}

std::string Formatted(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy, taken before the
    // first call.
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte in the size is for the terminating zero, which lands on the string's own
    // terminator. A format that fails (n below 0) gives an empty string.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

namespace {
int g_standard_output_error = 0;  // the errno of a write to standard output that failed
}  // namespace

bool WriteStandardOutput(std::span<const std::uint8_t> bytes, bool binary) {
    if (binary && StandardOutputIsTerminal()) {
        Error("refusing to write the binary image to a terminal; redirect standard output or name a file with -o");
        return false;
    }
    // Cleared so that a leftover errno from an earlier call is not recorded as this write's
    // reason.
    errno = 0;
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A write this large goes out at once: its reason is known only now.
    if (!std::cout && g_standard_output_error == 0) g_standard_output_error = errno;
    // True even when the write failed: the stream's state keeps the failure until
    // FinishStandardOutput reports it.
    return true;
}

namespace {

// The message of a configuration file or code image that could not be used.
std::string LoadProblem(const std::string& config, std::string_view what, std::string_view name,
                        std::string_view reason) {
    if (what == "configuration file")
        return "cannot read configuration file " + QuotedEscaped(config) + ": " + std::string(reason);
    // An empty name means there is no path to quote, so the message explains which entry is needed
    // instead.
    if (name.empty()) {
        return "configuration file " + QuotedEscaped(config) + " names no " + std::string(what) + ": it needs a " +
               (what == "modem code image" ? "MODEM" : "TUNEUP") +
               "=<file> entry among its first two entries (only the first two entries are read)";
    }
    return "cannot read " + std::string(what) + " " + QuotedEscaped(std::string(name)) + " (named by " +
           QuotedEscaped(config) + "): " + std::string(reason);
}

}  // namespace

bool LoadConfiguredCodeImages(const std::string& config, EpromImage& image, CodePaths& paths, Inputs* inputs) {
    const AlertSink alert{[&config](std::string_view, std::string_view name, std::string_view why,
                                    std::string_view what) { Error(LoadProblem(config, what, name, why)); }};
    // Only a result of exactly 1 counts as loaded.
    return LoadCodeImages(image, paths, alert, config, SystemFileOps(), InputKinds::kFilesAndPipes, inputs) == 1;
}

NamedInput ImageInput(const std::string& path, const IoResult& read) { return {"image", InputName(path), read.id}; }

NamedInput NamedArg(const char* what, const std::string& path) {
    if (path != kStandardStream) return {what, path, IdentityOf(path)};
    // Standard input has an identity to compare only when it is redirected from a regular file;
    // for a pipe or terminal the id stays empty.
    const FileFacts in = StandardStreamFacts(0);
    return {what, InputName(path), in.kind == FileKind::kRegular ? in.id : FileId{}};
}

bool StandardOutputMayTake(const Inputs& inputs) {
    const FileFacts out = StandardStreamFacts(1);
    if (out.kind != FileKind::kRegular) return true;
    const std::string same = SameFileAsInput(out.id, inputs);
    if (same.empty()) return true;
    Error("cannot write to standard output: " + same);
    return false;
}

void WarnIfAny(const IoResult& result) {
    if (!result.warning.empty()) Warning(result.warning);
}

int FinishStandardOutput(int status, int failure_status) {
    errno = 0;  // a failing flush sets it; an earlier failed write may have left nothing to tell
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    // The flush's own errno comes first; the one stored by WriteStandardOutput serves when the
    // flush left none.
    const int error = errno != 0 ? errno : g_standard_output_error;
    // Each test catches what the others can miss: the last flush, an earlier error in stdio, and
    // an earlier failed write through std::cout.
    if (flushed && !std::ferror(stdout) && std::cout) return status;
    std::string message = "cannot write to standard output";
    if (error != 0) message += ": " + std::generic_category().message(error);
    Error(message);
    return failure_status;
}

std::string JsonDocument(const nlohmann::ordered_json& json) { return json.dump(2, ' ', true); }

std::string JsonText(const std::string& bytes) {
    try {
        // The dump is made only for its check and thrown away. A lone byte 0xE9 fails it and comes
        // back as the two bytes 0xC3 0xA9.
        nlohmann::json(bytes).dump();  // throws for bytes that are not valid UTF-8
        return bytes;
    } catch (const nlohmann::json::type_error&) {}
    return Latin1AsUtf8(bytes);
}

ByteChecksums ImageChecksums(const EpromImage& image, const IoResult& read) {
    return ComputeChecksums(std::span<const std::uint8_t>(image.data(), std::min(read.bytes, image.size())));
}

std::string ChecksumFigures(const ByteChecksums& sums) {
    return "bytes " + std::to_string(sums.bytes) + ", sum32 " + SumHex(sums.sum32, 8) + ", sum16 " +
           SumHex(sums.sum16, 4) + ", crc32 " + SumHex(sums.crc32, 8) + ", sha256 " + Sha256Hex(sums);
}

std::string ChecksumLine(const std::string& name, const ByteChecksums& sums) {
    return EscapeControls(name) + ": " + ChecksumFigures(sums);
}

nlohmann::ordered_json ChecksumJson(const ByteChecksums& sums) {
    char crc[16];
    // Padded to eight digits, so a CRC of 0x1C prints as 0000001c; with its terminator that takes
    // 9 of the 16 bytes.
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(sums.crc32));
    return {{"bytes", sums.bytes},
            {"sum32", sums.sum32},
            {"sum16", sums.sum16},
            {"crc32", crc},
            {"sha256", Sha256Hex(sums)}};
}

}  // namespace quorvel::cli
