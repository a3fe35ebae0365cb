// SPDX-License-Identifier: MIT
// Low-level file calls used by every reader and writer, behind a seam so that
// tests can make any single call fail. Every boundary a file crosses is checked
// here, once: inputs are opened without blocking and read within a cap, a read
// error is an error, and a save never replaces one of the command's inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#ifndef _WIN32
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace quorvel {

#ifndef _WIN32

// The POSIX calls the file layer makes, all of them that a read or a save
// depends on, so that a test can make any one fail. Tests replace single
// entries to inject failures (a short write, a full disk, a failing fsync or
// rename, a status that cannot be had).
struct FileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, std::size_t count);
    ssize_t (*write)(int fd, const void* buf, std::size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    // linkat: gives the unnamed temporary file of a save its name.
    int (*link)(int from_dir, const char* from, int to_dir, const char* to, int flags);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstat)(int fd, struct stat* st);
    ssize_t (*readlink)(const char* path, char* buf, std::size_t size);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    int (*faccessat)(int dir, const char* path, int mode, int flags);
    // Only the forms that take an int: F_GETFL and F_SETFL.
    int (*fcntl)(int fd, int cmd, int arg);
    int (*poll)(struct pollfd* fds, nfds_t count, int timeout_ms);
};

// The real calls.
const FileOps& PosixFileOps();

// Which file a name reaches: the same device and inode is the same file,
// whatever links or other names led to it.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;  // false: nothing there (or it could not be looked at)
    bool operator==(const FileId& other) const { return known && other.known && dev == other.dev && ino == other.ino; }
};

#else  // _WIN32

// The Windows calls the file layer makes (file_io_win32.cpp), in the same
// role as the POSIX table: a test replaces single entries to make one fail.
// Paths are UTF-16; HANDLE is void*, DWORD unsigned long and BOOL int, so
// that this header needs no <windows.h>. Each failing entry leaves its code
// in GetLastError, as the real calls do.
struct FileInfo {
    std::uint32_t attributes = 0;
    std::uint32_t volume = 0;  // volume serial number
    std::uint64_t index = 0;   // file index on that volume
    std::uint64_t size = 0;
};
struct FileOps {
    // CreateFileW; INVALID_HANDLE_VALUE on failure.
    void* (*create_file)(const wchar_t* path, unsigned long access, unsigned long share, unsigned long disposition,
                         unsigned long flags);
    int (*read_file)(void* handle, void* buf, unsigned long count, unsigned long* done);
    int (*write_file)(void* handle, const void* buf, unsigned long count, unsigned long* done);
    int (*flush_file_buffers)(void* handle);
    int (*close_handle)(void* handle);
    int (*move_file_ex)(const wchar_t* from, const wchar_t* to, unsigned long flags);
    int (*delete_file)(const wchar_t* path);
    // GetFileAttributesW; INVALID_FILE_ATTRIBUTES on failure.
    unsigned long (*get_file_attributes)(const wchar_t* path);
    // GetFileInformationByHandle, in the fields above.
    int (*file_information)(void* handle, FileInfo* info);
    // GetFileType; FILE_TYPE_UNKNOWN with an error on failure.
    unsigned long (*file_type)(void* handle);
};

// The real calls. Named as on POSIX so that callers are one source.
const FileOps& PosixFileOps();

// Which file a name reaches: the same volume serial number and file index.
struct FileId {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
    bool operator==(const FileId& other) const {
        return known && other.known && volume == other.volume && index == other.index;
    }
};

#endif  // _WIN32

// The file a path names now, following links.
FileId IdentityOf(const std::string& path, const FileOps& ops = PosixFileOps());

// What a file operation ended with: error is the errno value of the failure
// (0 on success; on Windows the system's error code, its text in detail);
// bytes is the count read or written.
struct IoResult {
    int error = 0;
    std::size_t bytes = 0;
    bool longer = false;         // a read found more bytes than it took
    std::int64_t size = -1;      // the size of the file read where it has one (a regular file), else -1
    FileId id;                   // the file that was read
    std::string detail;          // a closer account than the errno text, where there is one
    std::string Reason() const;  // detail, else the system's text for error ("" when 0)
};

// Where a call reports: the caller's *result, else local when the caller does
// not want it; cleared, so that nothing of an earlier call is left in it.
inline IoResult& ClearedResult(IoResult* result, IoResult& local) {
    IoResult& r = result ? *result : local;
    r = IoResult{};
    return r;
}

// What an input may be. Every input is opened without blocking and looked at
// before it is read: a regular file always may; a FIFO or pipe only with
// kFilesAndPipes and only while a writer holds it open (a FIFO nobody writes
// is an error, not a hang); devices, directories and sockets never.
enum class InputKinds { kFilesAndPipes, kFilesOnly };

// An input opened by Open and read by Read, closed when the object goes.
struct InputFile {
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    // 1 when path is open for reading (its identity in r.id), 0 with the reason in r.
    int Open(const std::string& path, InputKinds kinds, IoResult& r, const FileOps& ops);
#ifndef _WIN32
    // Takes an open descriptor (standard input) as it is: it is not closed here.
    void Adopt(int fd, const FileOps& ops);
#endif
    // > 0 bytes read, 0 at the end, -1 on an error (the reason in r). A read
    // error is never taken for the end of the file.
    std::ptrdiff_t Read(void* buf, std::size_t len, IoResult& r);

#ifndef _WIN32
    int fd = -1;
#else
    void* handle = nullptr;  // nullptr: none
#endif
    bool owned = false;
    bool probe_writer = false;  // a FIFO whose first read has not been made
    std::string name;
    const FileOps* ops = nullptr;
};

// Writes bytes to path without ever truncating the old file first: the bytes
// go to a new file in the same directory (unnamed until it is complete where
// the file system allows that), which is checked, flushed and fsynced, then
// renamed over path. A kill at any moment leaves path exactly old or new.
//
// Refused, with path untouched and the reason in *result:
// - path is the same file as one of inputs (the files the command read);
// - a symbolic link the kernel would not follow for this user (one in a
//   sticky world-writable folder that is neither ours nor the folder owner's);
// - an existing file this user may not write (a read-only file), or one that
//   belongs to another user or group whose ownership the new file cannot keep.
// Otherwise a symbolic link at path is followed, so the file it names is
// replaced and the link stays. The new file keeps the old one's owner, group
// and permission bits, less setuid, setgid and sticky; a new one gets 0666
// less the umask. On any failure before the rename, nothing is left behind and
// 0 is returned. When the rename is done but its directory cannot be synced,
// path holds the new bytes and 0 is returned too: the save is not yet safe on
// disk. Returns 1 on success. (On Windows the move is write-through, and
// links, owners and signals do not apply: file_io_win32.cpp says what differs.)
struct NamedInput {
    std::string what;  // "plan", "configuration file", ...
    std::string name;  // as the user gave it
    FileId id;
};
using Inputs = std::vector<NamedInput>;
int WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, IoResult* result = nullptr,
                    const FileOps& ops = PosixFileOps(), const Inputs& inputs = {});

// The name that stands for standard input (or output) where a file is named.
inline constexpr char kStandardStream[] = "-";

// Reads at most max bytes of the file at path ("-": standard input) into buf. Returns 1 when the file
// was opened and read (result->bytes tells how many, result->longer whether the
// file holds more), 0 when it could not be opened or a read failed.
int ReadFilePrefix(const std::string& path, std::uint8_t* buf, std::size_t max, IoResult* result = nullptr,
                   const FileOps& ops = PosixFileOps(), InputKinds kinds = InputKinds::kFilesAndPipes);

// Reads a whole input of at most cap bytes into text; a longer one is refused
// with the cap in the reason, what naming the kind of input ("a plan").
// path "-" is standard input. Returns 1 on success, 0 with the reason.
int ReadWholeInput(const std::string& path, std::size_t cap, const char* what, std::string& text,
                   IoResult* result = nullptr, const FileOps& ops = PosixFileOps(),
                   InputKinds kinds = InputKinds::kFilesAndPipes);

// The text of a refused oversized input: "more than N bytes, the most what may hold".
std::string CapText(std::size_t cap, const char* what);

}  // namespace quorvel
