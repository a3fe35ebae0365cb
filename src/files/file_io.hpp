// Low-level file calls used by every reader and writer, behind a seam so that
// tests can make any single call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace quorvel {

// The POSIX calls the file layer makes. Tests replace single entries to inject
// failures (a short write, a full disk, a failing fsync or rename).
struct FileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, std::size_t count);
    ssize_t (*write)(int fd, const void* buf, std::size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The real calls.
const FileOps& PosixFileOps();

// What a file operation ended with: error is the errno value of the failure
// (0 on success); bytes is the count read or written.
struct IoResult {
    int error = 0;
    std::size_t bytes = 0;
    bool longer = false;  // a read found more bytes than it took
    std::string Reason() const;  // the system's text for error ("" when 0)
};

// Writes bytes to path without ever truncating the old file first: a temporary
// file in the same directory is written, checked, flushed and fsynced, then
// renamed over path. A symbolic link at path is followed, so the file it names
// is replaced and the link stays. An existing file keeps its permission bits;
// a new one gets 0666 less the umask. On any failure before the rename the
// temporary file is removed, path is left exactly as it was, and 0 is returned
// with the reason in *result. When the rename is done but its directory cannot
// be synced, path holds the new bytes and 0 is returned too: the save is not
// yet safe on disk. Returns 1 on success.
int WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes,
                    IoResult* result = nullptr, const FileOps& ops = PosixFileOps());

// Reads at most max bytes of the file at path into buf. Returns 1 when the file
// was opened and read (result->bytes tells how many, result->longer whether the
// file holds more), 0 when it could not be opened or a read failed.
int ReadFilePrefix(const std::string& path, std::uint8_t* buf, std::size_t max,
                   IoResult* result = nullptr, const FileOps& ops = PosixFileOps());

}  // namespace quorvel
