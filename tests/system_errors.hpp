// SPDX-License-Identifier: MIT
// The error codes and texts the file layer reports, in the form of the system
// the tests run on: errno values and strerror on POSIX, system error codes
// and the system's own message (FormatMessage) on Windows.
#pragma once

#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace quorvel::test {

#ifdef _WIN32
// A name that reaches nothing: the file, or a folder on its way.
inline constexpr int kFileNotFound = ERROR_FILE_NOT_FOUND;
inline constexpr int kPathNotFound = ERROR_PATH_NOT_FOUND;
inline constexpr int kIoError = ERROR_IO_DEVICE;
inline constexpr int kDiskFull = ERROR_DISK_FULL;
inline constexpr int kAccessDenied = ERROR_ACCESS_DENIED;

// The system's text for code, as the file layer gives it: without the line
// break and the full stop that end it.
inline std::string SystemText(int code) {
    wchar_t* buf = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), size, nullptr, nullptr);
    }
    if (buf) ::LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}
#else
inline constexpr int kFileNotFound = ENOENT;
inline constexpr int kPathNotFound = ENOENT;
inline constexpr int kIoError = EIO;
inline constexpr int kDiskFull = ENOSPC;
inline constexpr int kAccessDenied = EACCES;

inline std::string SystemText(int code) { return std::strerror(code); }
#endif

// What a program wrote to its standard error, with LF line ends: on Windows
// the C runtime writes a text-mode stream's LF as CR LF.
inline std::string WithLfEnds(std::string text) {
#ifdef _WIN32
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
#endif
    return text;
}

}  // namespace quorvel::test
