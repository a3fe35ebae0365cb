// SPDX-License-Identifier: MIT
// The files of every kind that the file-layer tests make, and the codes and
// texts they expect, on Windows. What Windows has not (FIFOs in folders,
// permission bits, owners of the POSIX kind) fails here; the tests of those
// are POSIX-only and never reach it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "file_test_support.hpp"

namespace quorvel::test {

namespace {

// Makes the tests' files through the wide Win32 calls. Names arrive as UTF-8 and pass through Wide
// first; its u8string makes filesystem::path read the bytes as UTF-8 and not in the process's code
// page. Helpers for what is not made here return a fixed failure value without calling the system.
// PipeByName is the one part with a thread: the constructor creates the pipe and starts the
// writer, and the destructor unblocks it, joins it and only then closes the handle both use.
std::wstring Wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

}  // namespace

const int kFileNotFound = ERROR_FILE_NOT_FOUND;
const int kPathNotFound = ERROR_PATH_NOT_FOUND;
const int kIoError = ERROR_IO_DEVICE;
const int kDiskFull = ERROR_DISK_FULL;
const int kOtherDiskFull = ERROR_HANDLE_DISK_FULL;
const int kAccessDenied = ERROR_ACCESS_DENIED;
const int kWriteProtected = ERROR_WRITE_PROTECT;
const int kSharingViolation = ERROR_SHARING_VIOLATION;

std::string SystemText(int code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buf, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments
    // are passed for them.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n) {
        // The first call only measures. n does not count the ending NUL, so none gets into the
        // string.
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), size, nullptr, nullptr);
    }
    if (buf) ::LocalFree(buf);
    // "Access is denied." with its CR LF becomes "Access is denied"; a code without a message
    // stays empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string WithLfEnds(std::string text) {
    // Each search starts again at the front, so several CRs before one LF all go, while a CR with
    // no LF after it stays.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

bool MakeDir(const std::string& path) { return ::CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

bool SetReadOnly(const std::string& path, bool on) {
    const std::wstring w = Wide(path);
    const DWORD a = ::GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    return ::SetFileAttributesW(w.c_str(), on ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY)) != 0;
}

bool IsReadOnly(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // count as read-only.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

bool MakeHardLink(const std::string& existing, const std::string& link) {
    // The system call takes the new name first, the reverse of this function's order.
    return ::CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr) != 0;
}

std::uint64_t LinkCount(const std::string& path) {
    // Access 0 asks for the file's metadata alone, which needs no right to read its contents.
    const HANDLE h =
        ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    return ok ? info.nNumberOfLinks : 0;
}

bool MakeSymlink(const std::string&, const std::string&) { return false; }
std::string LinkText(const std::string&) { return "<not a link>"; }

bool IsSymlink(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeFifo(const std::string&) { return false; }

bool ExtendFile(const std::string& path, std::int64_t size) {
    const HANDLE h =
        ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Marked sparse before it grows, so that the new range need not take disk space. The result is
    // ignored because the size can be set without it.
    DWORD ignored = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);  // where it can be
    LARGE_INTEGER at;
    at.QuadPart = size;
    // SetEndOfFile puts the end at the file pointer, so the pointer has to move first.
    const bool ok = ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    ::CloseHandle(h);
    return ok;
}

bool SetMode(const std::string&, std::uint32_t) { return false; }
std::uint32_t ModeOf(const std::string&) { return 0; }
bool SetOwner(const std::string&, std::uint32_t, std::uint32_t, bool) { return false; }
Owner OwnerOf(const std::string&) { return {}; }
UmaskScope::UmaskScope(std::uint32_t mask) : old_(mask) {}
UmaskScope::~UmaskScope() = default;

BoundSocket::BoundSocket(const std::string&) {}
BoundSocket::~BoundSocket() = default;

namespace {
// Numbers the pipes of this process; with the process id in front, the names differ between
// processes too.
std::atomic<int> g_pipes{0};
}  // namespace

PipeByName::PipeByName(const std::string&, std::vector<std::uint8_t> bytes)
    : name("\\\\.\\pipe\\quorvel-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++g_pipes)) {
    const HANDLE server = ::CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                             65536, 65536, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) return;
    ok_ = true;
    server_ = reinterpret_cast<std::intptr_t>(server);
    // The thread gets the handle and the bytes themselves and uses nothing of the object.
    writer_ = std::thread([server, bytes = std::move(bytes)] {
        // A reader that opens the pipe before this call makes it fail with ERROR_PIPE_CONNECTED,
        // which counts as connected.
        if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
        // The flush waits until the reader has taken what was written.
        DWORD n = 0;
        ::WriteFile(server, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        ::FlushFileBuffers(server);
    });
}

PipeByName::~PipeByName() {
    if (!ok_) return;
    // Connects a server that is still waiting, so that its thread ends.
    const HANDLE h = ::CreateFileW(Wide(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Closed at once, so that a thread just let through does not wait for this end to read.
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    // The thread still uses the server handle, so it must end before the handle is closed.
    writer_.join();
    ::CloseHandle(reinterpret_cast<HANDLE>(server_));
}

}  // namespace quorvel::test
