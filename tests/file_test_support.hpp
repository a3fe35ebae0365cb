// SPDX-License-Identifier: MIT
// What the file-layer tests need in the form of the system they run on: the
// error codes and texts the file layer reports (errno values and strerror on
// POSIX, system error codes and the system's own message on Windows), and
// files of every kind made the system's way: folders, links, FIFOs, modes,
// owners and write protection. Declared once here; file_test_support_posix.cpp
// and file_test_support_win32.cpp make them. A helper for a kind of file one
// system has not returns failure there.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/file_io.hpp"
#include "test_support.hpp"

namespace quorvel::test {

// The expected error of a row whose case does not exist on this system.
inline constexpr int kNoSuchCase = -1;

// The system's codes for what the tests make fail.
extern const int kFileNotFound;      // the name reaches nothing
extern const int kPathNotFound;      // a folder on its way is missing
extern const int kIoError;           // EIO, ERROR_IO_DEVICE
extern const int kDiskFull;          // ENOSPC, ERROR_DISK_FULL
extern const int kOtherDiskFull;     // EDQUOT, ERROR_HANDLE_DISK_FULL
extern const int kAccessDenied;      // EACCES, ERROR_ACCESS_DENIED
extern const int kWriteProtected;    // EROFS, ERROR_WRITE_PROTECT
extern const int kSharingViolation;  // ERROR_SHARING_VIOLATION; POSIX has none (kNoSuchCase)

// The system's text for code, as the file layer gives it: without the line
// break and the full stop that end it on Windows.
std::string SystemText(int code);

// What a program wrote to its standard error, with LF line ends: on Windows
// the C runtime writes a text-mode stream's LF as CR LF.
std::string WithLfEnds(std::string text);

bool MakeDir(const std::string& path);
// Write permission taken from everybody (or given back to the owner): on
// Windows the read-only attribute, the other attributes staying.
bool SetReadOnly(const std::string& path, bool on);
bool IsReadOnly(const std::string& path);

// A second name for the file at existing.
bool MakeHardLink(const std::string& existing, const std::string& link);
// How many names the file at path has.
std::uint64_t LinkCount(const std::string& path);
// A symbolic link at link holding target (false on Windows, where making one
// takes a privilege that few users have), and what one holds.
bool MakeSymlink(const std::string& target, const std::string& link);
std::string LinkText(const std::string& path);
bool IsSymlink(const std::string& path);
// A FIFO at path, nobody writing to it (false on Windows: no FIFOs there).
bool MakeFifo(const std::string& path);
// A file made size bytes long without writing them (sparse where the file
// system allows it).
bool ExtendFile(const std::string& path, std::int64_t size);

// Permission bits, owners and the umask (POSIX; on Windows the setters fail
// and the getters give 0).
bool SetMode(const std::string& path, std::uint32_t mode);
std::uint32_t ModeOf(const std::string& path);  // mode & 07777, links followed
// follow false: a symbolic link itself.
bool SetOwner(const std::string& path, std::uint32_t uid, std::uint32_t gid, bool follow = true);
struct Owner {
    std::uint32_t uid = 0, gid = 0;
};
Owner OwnerOf(const std::string& path);
class UmaskScope {
public:
    explicit UmaskScope(std::uint32_t mask);
    ~UmaskScope();
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    std::uint32_t old_;
};

// A socket bound at path, until the object goes (none on Windows).
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool ok() const { return fd_ != -1; }

private:
    std::intptr_t fd_ = -1;
};

// A pipe by name that a thread feeds with bytes once its first reader opens
// it, then closes: a FIFO at fifo_path on POSIX; on Windows a named pipe
// (no file in a folder), named in \\.\pipe\ for this process. name is what
// a reader opens. A pipe nobody opened is let go when the object goes.
class PipeByName {
public:
    PipeByName(const std::string& fifo_path, std::vector<std::uint8_t> bytes);
    ~PipeByName();
    PipeByName(const PipeByName&) = delete;
    PipeByName& operator=(const PipeByName&) = delete;
    bool ok() const { return ok_; }
    std::string name;

private:
    bool ok_ = false;
    std::intptr_t server_ = -1;
    std::thread writer_;
};

}  // namespace quorvel::test
