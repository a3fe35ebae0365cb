// SPDX-License-Identifier: MIT
// The file layer every reader and writer goes through, the same on every
// system: it asks the system only through the verbs of file_system.hpp, so
// that tests can make any single one fail. Every boundary a file crosses is
// checked here, once: inputs are opened without blocking and read within a
// cap, a read error is an error, and a save never replaces one of the
// command's inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/file_system.hpp"

namespace quorvel {

// The file a path names now, following links.
FileId IdentityOf(const std::string& path, const FileOps& ops = SystemFileOps());

// What standard input (0) or output (1) is now: output written there must not
// land in one of the command's inputs either.
FileFacts StandardStreamFacts(int which, const FileOps& ops = SystemFileOps());

// What a file operation ended with: error is the system's code of the
// failure (an errno value on POSIX, a GetLastError code on Windows), or an
// errno value for what the file layer refused itself, with its account in
// detail; 0 on success. bytes is the count read or written.
struct IoResult {
    int error = 0;
    std::size_t bytes = 0;
    bool longer = false;         // a read found more bytes than it took
    std::int64_t size = -1;      // the size of the file read where it has one (a regular file), else -1
    FileId id;                   // the file that was read
    std::string detail;          // a closer account than the code's text, where there is one
    bool system_error = false;   // error is a code the system gave, not one the file layer chose
    std::string warning;         // what could not be done although the call succeeded
    std::string Reason() const;  // detail, else the text for error ("" when 0)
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
// is an error, not a hang); devices, directories and sockets never. (Windows
// opens no pipe by name: one is read as standard input only.)
enum class InputKinds { kFilesAndPipes, kFilesOnly };

// An input opened by Open (or standard input, by OpenStandardInput) and read
// by Read, closed when the object goes.
struct InputFile {
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    // 1 when path is open for reading (its identity in r.id, its size in
    // r.size where it has one), 0 with the reason in r.
    int Open(const std::string& path, InputKinds kinds, IoResult& r, const FileOps& ops);
    // Standard input as it is: it is not closed here.
    int OpenStandardInput(IoResult& r, const FileOps& ops);
    // > 0 bytes read, 0 at the end, -1 on an error (the reason in r). A read
    // error is never taken for the end of the file.
    std::ptrdiff_t Read(void* buf, std::size_t len, IoResult& r);

    Handle handle = kNoHandle;
    bool owned = false;
    bool first_of_pipe = false;  // a pipe opened by name whose first read has not been made
    std::string name;
    const FileOps* ops = nullptr;
};

// Writes bytes to path without ever truncating the old file first: the bytes
// go to a new file in the same folder (unnamed until it is complete where the
// file system allows that), which is checked and flushed, then put in place
// of path. A kill at any moment leaves path exactly old or new.
//
// Refused, with path untouched and the reason in *result:
// - path is the same file as one of inputs (the files the command read);
// - a symbolic link the kernel would not follow for this user (one in a
//   sticky world-writable folder that is neither ours nor the folder owner's);
// - anything but a regular file at path;
// - an existing file this user may not write (a read-only file), or one that
//   belongs to another user or group whose ownership the new file cannot keep.
// Otherwise a symbolic link at path is followed, so the file it names is
// replaced and the link stays. The new file keeps the old one's owner, group
// and permission bits, less setuid, setgid and sticky; a new one gets 0666
// less the umask. On any failure before the replacement, nothing is left
// behind and 0 is returned. Returns 1 once the new file is in place; when
// its folder could not then be synced, result->warning says so.
//
// A save killed where no handler can run (SIGKILL, TerminateProcess) may
// leave its temporary file; the next save of the same target removes it.
struct NamedInput {
    std::string what;  // "plan", "configuration file", ...
    std::string name;  // as the user gave it
    FileId id;
};
using Inputs = std::vector<NamedInput>;
int WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, IoResult* result = nullptr,
                    const FileOps& ops = SystemFileOps(), const Inputs& inputs = {});

// The refusal of an output that is one of inputs: the same words whether the
// output was named or is standard output. Empty when it is none of them.
std::string SameFileAsInput(const FileId& output, const Inputs& inputs);

// The name that stands for standard input (or output) where a file is named.
inline constexpr char kStandardStream[] = "-";

// Reads at most max bytes of the file at path ("-": standard input) into buf. Returns 1 when the file
// was opened and read (result->bytes tells how many, result->longer whether the
// file holds more), 0 when it could not be opened or a read failed.
int ReadFilePrefix(const std::string& path, std::uint8_t* buf, std::size_t max, IoResult* result = nullptr,
                   const FileOps& ops = SystemFileOps(), InputKinds kinds = InputKinds::kFilesAndPipes);

// Reads a whole input of at most cap bytes into text; a longer one is refused
// with the cap in the reason, what naming the kind of input ("a plan").
// path "-" is standard input. Returns 1 on success, 0 with the reason.
int ReadWholeInput(const std::string& path, std::size_t cap, const char* what, std::string& text,
                   IoResult* result = nullptr, const FileOps& ops = SystemFileOps(),
                   InputKinds kinds = InputKinds::kFilesAndPipes);

// The text of a refused oversized input: "more than N bytes, the most what may hold".
std::string CapText(std::size_t cap, const char* what);

}  // namespace quorvel
