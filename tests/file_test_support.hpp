// SPDX-License-Identifier: MIT
// What the file-layer tests need in the form of the system they run on: the
// error codes and texts the file layer reports (errno values and strerror on
// POSIX, system error codes and the system's own message on Windows), and
// folders and write protection made the system's way.
#pragma once

#include <string>

#include "files/file_io.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// 16-bit pointer words that windows.h still defines; tests use the names.
#undef far
#undef near

#include <filesystem>
#else
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

// A value of a table row: the first on POSIX, the second on Windows (whose
// names need not exist elsewhere).
#ifdef _WIN32
#define QUORVEL_POSIX_OR_WINDOWS(posix, windows) (windows)
#else
#define QUORVEL_POSIX_OR_WINDOWS(posix, windows) (posix)
#endif

namespace quorvel::test {

// The expected error of a row whose case does not exist on this system.
inline constexpr int kNoSuchCase = -1;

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

#ifdef _WIN32
inline std::wstring WidePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}
inline bool MakeDir(const std::string& path) { return ::CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0; }
// The read-only attribute, set or cleared; the other attributes stay.
inline bool SetReadOnly(const std::string& path, bool on) {
    const std::wstring w = WidePath(path);
    const DWORD a = ::GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    return ::SetFileAttributesW(w.c_str(), on ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY)) != 0;
}
inline bool IsReadOnly(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(WidePath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}
#else
inline bool MakeDir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }
// Write permission taken from (or given to) everybody.
inline bool SetReadOnly(const std::string& path, bool on) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const mode_t mode = on ? (st.st_mode & ~mode_t{0222}) : (st.st_mode | S_IWUSR);
    return ::chmod(path.c_str(), mode & 07777) == 0;
}
inline bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}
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
