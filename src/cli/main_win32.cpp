// SPDX-License-Identifier: MIT
// quorvel-cli's entry point on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "cli/cli_support.hpp"

// Wildcards in file arguments expanded as the C runtime does it: cmd.exe and
// PowerShell hand "spare/*.bin" over as it is typed, where a POSIX shell gives
// the names (a pattern that matches nothing stays as it is).
extern "C" {
int _dowildcard = -1;
}

// main's arguments would be in the ANSI code page, which loses or misreads
// a name such as "無線.bin": the program takes them in UTF-16, as Windows
// keeps the command line (-municode: the C runtime splits it as for main),
// and works in UTF-8, which the file layer turns back at each system call.
int wmain(int argc, wchar_t** wide_argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const int length = static_cast<int>(std::wcslen(wide_argv[i]));
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], length, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], length, arg.data(), n, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return quorvel::cli::RunProgram(argc, argv.data());
}
