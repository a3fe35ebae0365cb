#include "cli/cli_support.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "files/file_io.hpp"
#include "files/image_file.hpp"

namespace quorvel::cli {

void Error(const std::string& message) { std::cerr << "quorvel-cli: " << message << '\n'; }

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool ReadText(const std::string& path, std::string& text, std::string& reason) {
    if (path == "-") {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        text = buffer.str();
        if (std::cin.bad()) {
            reason = "read error";
            return false;
        }
        return true;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = std::generic_category().message(errno);
        return false;
    }
    text.clear();
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, got);
    const bool failed = std::ferror(file);
    const int err = errno;
    std::fclose(file);
    if (failed) {
        reason = std::generic_category().message(err);
        return false;
    }
    return true;
}

bool OpenImageArg(const std::string& path, EpromImage& image, IoResult& read) {
    image.fill(0);
    if (ReadImageFile(path, image, &read)) return true;
    Error("cannot open image " + Quote(path) + ": " + read.Reason());
    return false;
}

std::string FixedText(double value, int decimals) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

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
