#include "cli/cli_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "cli/commands.hpp"
#include "files/file_io.hpp"
#include "files/image_file.hpp"
#include "files/terminal_text.hpp"

namespace quorvel::cli {

void Error(const std::string& message) { std::cerr << "quorvel-cli: " << EscapeControls(message) << '\n'; }

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Shown(const std::string& text) { return EscapeControls(text); }

std::string InputName(const std::string& path) { return path == kStandardStream ? "standard input" : path; }
std::string OutputName(const std::string& path) { return path == kStandardStream ? "standard output" : path; }

bool OpenImageArg(const std::string& path, EpromImage& image, IoResult& read) {
    image.fill(0);
    if (ReadImageFile(path, image, &read)) return true;
    Error("cannot open image " + Quote(InputName(path)) + ": " + read.Reason());
    return false;
}

bool StandardInputOnce(const std::vector<std::string>& paths) {
    if (std::count(paths.begin(), paths.end(), kStandardStream) <= 1) return true;
    Error("standard input ('-') can be read only once");
    return false;
}

void WarnAboutSize(const std::string& path, const IoResult& read) {
    if (read.bytes == kImageSize && !read.longer) return;
    if (read.longer) {
        const std::string size = read.size >= 0 ? std::to_string(read.size) : "more than 32768";
        Error("warning: " + Quote(InputName(path)) + " holds " + size + " bytes, not 32768; only its first 32768 are used");
    } else {
        Error("warning: " + Quote(InputName(path)) + " holds " + std::to_string(read.bytes) +
              " bytes, not 32768; the rest reads as zero bytes");
    }
}

bool WriteStandardOutput(std::span<const std::uint8_t> bytes, bool binary) {
    if (binary && ::isatty(STDOUT_FILENO)) {
        Error("refusing to write the binary image to a terminal; redirect standard output or name a file with -o");
        return false;
    }
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return true;
}

NamedInput ImageInput(const std::string& path, const IoResult& read) { return {"image", InputName(path), read.id}; }

void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

int FinishStandardOutput(int status, int failure_status) {
    errno = 0;  // a failing flush sets it; an earlier failed write may have left nothing to tell
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout) && std::cout) return status;
    std::string message = "cannot write to standard output";
    if (error != 0) message += ": " + std::generic_category().message(error);
    Error(message);
    return failure_status;
}

std::string FixedText(double value, int decimals) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string JsonDocument(const nlohmann::ordered_json& json) { return json.dump(2, ' ', true); }

std::string JsonText(const std::string& bytes) {
    try {
        nlohmann::json(bytes).dump();  // throws for bytes that are not valid UTF-8
        return bytes;
    } catch (const nlohmann::json::type_error&) {
    }
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace quorvel::cli
