// SPDX-License-Identifier: MIT
// The reasons quorvel-cli gives after a file's name ("cannot open image 'x':
// ..."), in the words of the system the tests run on: strerror's on POSIX;
// on Windows the system's own message (without its closing full stop, as the
// file layer gives it), or the file layer's account where it has its own.
#pragma once

#include <string>
#ifndef _WIN32
#include <cerrno>
#include <cstring>
#endif

namespace quorvel::test {

#ifndef _WIN32
inline std::string NoSuchFileText() { return std::strerror(ENOENT); }
inline std::string NoSuchFolderText() { return std::strerror(ENOENT); }
inline std::string IsADirectoryText() { return std::strerror(EISDIR); }
#else
std::string NoSuchFileText();    // the name reaches nothing
std::string NoSuchFolderText();  // a folder on the way to it is missing
inline std::string IsADirectoryText() { return "it is a directory, not a regular file"; }
#endif

}  // namespace quorvel::test
