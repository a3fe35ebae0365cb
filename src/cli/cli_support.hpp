// Small helpers shared by the subcommands of quorvel-cli.
#pragma once

#include <string>

#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

// "quorvel-cli: message" on standard error.
void Error(const std::string& message);
std::string Quote(const std::string& text);

// A whole file, or standard input for "-". On failure reason holds the system's text.
bool ReadText(const std::string& path, std::string& text, std::string& reason);

// Reads the image file at path into image (zero bytes where a short file
// ends); on failure says so on standard error and returns false.
bool OpenImageArg(const std::string& path, EpromImage& image, IoResult& read);

// value with `decimals` digits after the point, in any locale.
std::string FixedText(double value, int decimals);

// Text for a JSON string: UTF-8 as it is, any other bytes read as Latin-1
// (the encoding of the image's texts), so that every byte survives.
std::string JsonText(const std::string& bytes);

}  // namespace quorvel::cli
