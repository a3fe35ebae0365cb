// SPDX-License-Identifier: MIT
// What the parts of the file layer above the system's verbs (file_io.cpp,
// safe_save.cpp, file_reads.cpp) share.
#pragma once

#include <string>

#include "files/file_io.hpp"

namespace quorvel::detail {

// Sets r to a failure: code, and its account (empty: the code's own text).
int Fail(IoResult& r, int error, std::string text);
// The same for a code a verb gave, whose text is the system's.
int FailSystem(IoResult& r, int code);

// 'name' as it is, for the reasons the file layer gives: the CLI escapes a
// message as it prints it, the editor shows it in a box.
std::string QuotedVerbatim(const std::string& name);

// What a file that is not a regular file is, for a message ("a directory").
const char* KindText(FileKind kind);

// Opens path, or takes standard input for "-", as an input; its identity,
// and its size where it has one, in r.
int OpenInputOrStandardInput(const std::string& path, InputKinds kinds, InputFile& in, IoResult& r, const FileOps& ops);

}  // namespace quorvel::detail
