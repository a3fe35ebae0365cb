// SPDX-License-Identifier: MIT
// What each system's file layer (file_io.cpp, file_io_win32.cpp) gives the
// reads they share (file_reads.cpp).
#pragma once

#include <cstddef>
#include <string>

#include "files/file_io.hpp"

namespace quorvel::detail {

// Opens path, or takes standard input for "-", as an input; its identity,
// and its size where it has one, in r.
int OpenInputOrStandardInput(const std::string& path, InputKinds kinds, InputFile& in, IoResult& r,
                             const FileOps& ops);

// Whether an input so opened is a regular file of more than cap bytes.
bool LargerThan(const InputFile& in, std::size_t cap, const IoResult& r, const FileOps& ops);

}  // namespace quorvel::detail
