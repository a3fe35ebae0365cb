// SPDX-License-Identifier: MIT
// The reasons quorvel-cli gives after a file's name ("cannot open image 'x':
// ..."), in the words of the system the tests run on (file_test_support.hpp
// has the codes and texts).
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

#include "file_test_support.hpp"

namespace quorvel::test {

inline std::string NoSuchFileText() { return SystemText(kFileNotFound); }    // the name reaches nothing
inline std::string NoSuchFolderText() { return SystemText(kPathNotFound); }  // a folder on the way is missing
// The file layer's own words, the same on both systems.
inline std::string IsADirectoryText() { return std::generic_category().message(EISDIR); }

}  // namespace quorvel::test
