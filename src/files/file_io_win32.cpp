// SPDX-License-Identifier: MIT
// The file layer of file_io.hpp on Windows, over the Win32 calls in FileOps.
// Handles are always binary (no text-mode translation of 0x0A or 0x1A), paths
// are UTF-8 inside and UTF-16 at every call, and a save is a temporary file in
// the target's folder, flushed, then moved over the target with write-through.
//
// What the POSIX version does and this one has no counterpart for:
// - no unnamed temporary file (O_TMPFILE) and no signal handlers: a save
//   killed between creating its temporary file and the move leaves that
//   file behind (".quorvel-*.tmp") until the next save into the folder;
// - no protected-symlink rule and no owner or group to keep: the new file
//   gets the folder's inherited permissions, as any new file there;
// - a symbolic link (reparse point) at the target is replaced, not followed;
// - only disk files are opened by name; a pipe can be read as standard input.
#include "files/file_io.hpp"
#include "files/file_io_internal.hpp"
#include "files/temp_name.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwchar>
#include <random>
#include <system_error>

namespace quorvel {

namespace {

void* WinCreateFile(const wchar_t* path, unsigned long access, unsigned long share, unsigned long disposition,
                    unsigned long flags) {
    return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}
int WinReadFile(void* h, void* buf, unsigned long count, unsigned long* done) {
    DWORD n = 0;
    const BOOL ok = ::ReadFile(h, buf, count, &n, nullptr);
    *done = n;
    return ok;
}
int WinWriteFile(void* h, const void* buf, unsigned long count, unsigned long* done) {
    DWORD n = 0;
    const BOOL ok = ::WriteFile(h, buf, count, &n, nullptr);
    *done = n;
    return ok;
}
int WinFlush(void* h) { return ::FlushFileBuffers(h); }
int WinClose(void* h) { return ::CloseHandle(h); }
int WinMove(const wchar_t* from, const wchar_t* to, unsigned long flags) { return ::MoveFileExW(from, to, flags); }
int WinDelete(const wchar_t* path) { return ::DeleteFileW(path); }
unsigned long WinAttributes(const wchar_t* path) { return ::GetFileAttributesW(path); }
int WinInformation(void* h, FileInfo* info) {
    BY_HANDLE_FILE_INFORMATION i{};
    if (!::GetFileInformationByHandle(h, &i)) return 0;
    info->attributes = i.dwFileAttributes;
    info->volume = i.dwVolumeSerialNumber;
    info->index = (static_cast<std::uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow;
    info->size = (static_cast<std::uint64_t>(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
    return 1;
}
unsigned long WinFileType(void* h) { return ::GetFileType(h); }

constexpr FileOps kWinOps{WinCreateFile, WinReadFile, WinWriteFile, WinFlush,       WinClose,
                          WinMove,       WinDelete,   WinAttributes, WinInformation, WinFileType};

constexpr int kMaxTempAttempts = 100;
constexpr DWORD kMaxCall = 1u << 30;  // ReadFile and WriteFile count in a DWORD
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

std::string Utf8(const wchar_t* text, int length) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// The system's text for an error code, in UTF-8, without its line break.
std::string SystemMessage(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n ? Utf8(buf, static_cast<int>(n)) : std::string();
    if (buf) ::LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

int Fail(IoResult& r, int error, std::string detail = {}) {
    r.error = error;
    r.detail = std::move(detail);
    return 0;
}

// A failed Win32 call: its code and the system's text.
int FailSystem(IoResult& r, DWORD code) {
    if (code == 0) code = ERROR_GEN_FAILURE;  // a failure that left no code
    return Fail(r, static_cast<int>(code), SystemMessage(code));
}
int FailLast(IoResult& r) { return FailSystem(r, ::GetLastError()); }

std::ptrdiff_t ReadFailed(IoResult& r, DWORD code) {
    FailSystem(r, code);
    return -1;
}

// UTF-8 to UTF-16; bytes that are not UTF-8 are refused, not guessed at.
bool Wide(const std::string& path, std::wstring& out, IoResult& r) {
    out.clear();
    if (path.empty()) return true;
    if (path.size() > static_cast<std::size_t>(INT32_MAX)) return FailSystem(r, ERROR_FILENAME_EXCED_RANGE);
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                        nullptr, 0);
    if (n <= 0) return FailLast(r);
    out.assign(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), out.data(), n);
    return true;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder part of a path with its trailing separator ("" for a bare name,
// "C:" for "C:name"): both separators count, so the temporary file lands
// beside the target.
std::wstring FolderPrefix(const std::wstring& path) {
    std::size_t end = path.size();
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    if (end == 0 && path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
    return path.substr(0, end);
}

// This machine, as a temporary file's name carries it: its computer name,
// hashed as UTF-8 bytes as the POSIX save hashes its host name.
std::uint32_t HostTag() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length)) length = 0;
    return detail::HostTagOf(Utf8(name, static_cast<int>(length)));
}

// A name nobody else picks (CREATE_NEW catches the rare clash), which tells
// whose it is.
std::wstring TempName(const std::wstring& folder) {
    thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32));
    const std::string name = detail::TempFileName(HostTag(), ::GetCurrentProcessId(), rng());
    return folder + std::wstring(name.begin(), name.end());  // ASCII only
}

// Whether no process has the id now: none by that id, or one that has ended
// and is only held open by somebody. Any other answer (access denied) leaves
// the file.
bool ProcessGone(DWORD pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// A save killed (TerminateProcess) between creating its temporary file and
// the move leaves that file behind. The next save into the folder removes
// such files of this machine whose process is gone. Only a clean-up: a folder
// that cannot be listed costs the save nothing, so the search is not among
// the calls a test makes fail.
void RemoveLeftovers(const std::wstring& folder, const FileOps& ops) {
    WIN32_FIND_DATAW found;
    const std::wstring pattern = folder + L".quorvel-*.tmp";
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::uint32_t host = HostTag();
    do {
        const std::string name = Utf8(found.cFileName, static_cast<int>(std::wcslen(found.cFileName)));
        const long long pid = detail::LeftoverOwner(name.c_str(), host, ::GetCurrentProcessId());
        if (pid == 0 || !ProcessGone(static_cast<DWORD>(pid))) continue;
        ops.delete_file((folder + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// The identity and kind of an open handle: FILE_TYPE_DISK and not a folder is
// a regular file.
struct HandleFacts {
    DWORD type = FILE_TYPE_UNKNOWN;
    FileInfo info;
    bool regular = false;
};

int LookAt(void* h, HandleFacts& facts, const FileOps& ops, IoResult& r) {
    ::SetLastError(0);
    facts.type = ops.file_type(h);
    if (facts.type == FILE_TYPE_UNKNOWN && ::GetLastError() != 0) return FailLast(r);
    if (facts.type == FILE_TYPE_DISK) {
        if (!ops.file_information(h, &facts.info)) return FailLast(r);
        facts.regular = (facts.info.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    return 1;
}

const char* KindOf(const HandleFacts& f) {
    if (f.type == FILE_TYPE_DISK) return "a directory";
    if (f.type == FILE_TYPE_PIPE) return "a pipe";
    if (f.type == FILE_TYPE_CHAR) return "a character device";
    return "not a regular file";
}

// Opens a path only to look at it (no read or write access asked).
void* OpenToLook(const std::wstring& path, const FileOps& ops) {
    return ops.create_file(path.c_str(), 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// Checks made before anything is created: a missing target is fine.
int CheckTarget(const std::string& path, const std::wstring& wpath, const Inputs& inputs, const FileOps& ops,
                IoResult& r) {
    if (wpath.empty() || IsSeparator(wpath.back())) return FailSystem(r, ERROR_PATH_NOT_FOUND);
    const DWORD attributes = ops.get_file_attributes(wpath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return 1;
        return FailSystem(r, code);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(r, EISDIR);
    void* h = OpenToLook(wpath, ops);
    if (h == INVALID_HANDLE_VALUE) return FailLast(r);
    HandleFacts facts;
    const int looked = LookAt(h, facts, ops, r);
    ops.close_handle(h);
    if (!looked) return 0;
    // A move would put a regular file in place of a device.
    if (!facts.regular) return Fail(r, ENOTSUP, Quoted(path) + " is " + KindOf(facts) + ", not a regular file; not replaced");
    const FileId id{facts.info.volume, facts.info.index, true};
    for (const NamedInput& input : inputs) {
        if (input.id == id) {
            return Fail(
                r, EEXIST,
                "it is the same file as the " + input.what + " " + Quoted(input.name) + "; nothing was written");
        }
    }
    // MoveFileExW would replace a read-only file; its owner made it so to keep it.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return Fail(r, EACCES, Quoted(path) + " is write-protected (read-only attribute); not replaced");
    }
    return 1;
}

}  // namespace

const FileOps& PosixFileOps() { return kWinOps; }

FileId IdentityOf(const std::string& path, const FileOps& ops) {
    IoResult r;
    std::wstring w;
    if (path.empty() || !Wide(path, w, r)) return {};
    void* h = OpenToLook(w, ops);
    if (h == INVALID_HANDLE_VALUE) return {};
    FileInfo info;
    const int ok = ops.file_information(h, &info);
    ops.close_handle(h);
    if (!ok) return {};
    return FileId{info.volume, info.index, true};
}

std::string IoResult::Reason() const {
    if (!detail.empty()) return detail;
    if (error == 0) return {};
    return std::generic_category().message(error);  // an errno value set outside this file
}

// ---- inputs --------------------------------------------------------------------

InputFile::~InputFile() {
    if (owned && handle) ops->close_handle(handle);
}

int InputFile::Open(const std::string& path, InputKinds, IoResult& r, const FileOps& file_ops) {
    ops = &file_ops;
    name = path;
    if (path.empty()) return FailSystem(r, ERROR_FILE_NOT_FOUND);
    std::wstring w;
    if (!Wide(path, w, r)) return 0;
    // Looked at before it is opened for reading: opening a device may already do something.
    const DWORD attributes = ops->get_file_attributes(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Fail(r, EISDIR);
    }
    void* h = ops->create_file(w.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return FailLast(r);
    HandleFacts facts;
    if (!LookAt(h, facts, *ops, r)) {
        ops->close_handle(h);
        return 0;
    }
    // By name only disk files: a pipe or a device name ("CON", "NUL") is refused.
    if (!facts.regular) {
        ops->close_handle(h);
        return Fail(r, EINVAL, std::string("it is ") + KindOf(facts) + ", not a regular file");
    }
    handle = h;
    owned = true;
    r.id = FileId{facts.info.volume, facts.info.index, true};
    r.size = static_cast<std::int64_t>(facts.info.size);
    return 1;
}

std::ptrdiff_t InputFile::Read(void* buf, std::size_t len, IoResult& r) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(len, kMaxCall));
    unsigned long done = 0;
    if (!ops->read_file(handle, buf, want, &done)) {
        const DWORD code = ::GetLastError();
        // The writer of a pipe has closed it: that is its end.
        if (code == ERROR_BROKEN_PIPE) return 0;
        return ReadFailed(r, code);
    }
    if (done > want) return ReadFailed(r, ERROR_INVALID_DATA);  // a count that makes no sense
    return static_cast<std::ptrdiff_t>(done);
}

namespace detail {

int OpenInputOrStandardInput(const std::string& path, InputKinds kinds, InputFile& in, IoResult& r,
                             const FileOps& ops) {
    if (path != kStandardStream) return in.Open(path, kinds, r, ops);
    in.ops = &ops;
    in.name = path;
    in.owned = false;
    void* h = ::GetStdHandle(STD_INPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return FailSystem(r, ERROR_INVALID_HANDLE);
    in.handle = h;
    HandleFacts facts;
    IoResult ignored;
    if (LookAt(h, facts, ops, ignored) && facts.regular) {
        r.id = FileId{facts.info.volume, facts.info.index, true};
        r.size = static_cast<std::int64_t>(facts.info.size);
    }
    return 1;
}

bool LargerThan(const InputFile&, std::size_t cap, const IoResult& r, const FileOps&) {
    return r.size >= 0 && static_cast<std::uint64_t>(r.size) > cap;
}

}  // namespace detail

// ---- the safe save -------------------------------------------------------------

int WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, IoResult* result, const FileOps& ops,
                    const Inputs& inputs) {
    IoResult local;
    IoResult& r = ClearedResult(result, local);

    std::wstring target;
    if (!Wide(path, target, r)) return 0;
    if (!CheckTarget(path, target, inputs, ops, r)) return 0;
    const std::wstring folder = FolderPrefix(target);

    RemoveLeftovers(folder, ops);
    void* h = INVALID_HANDLE_VALUE;
    std::wstring temp;
    auto abandon = [&](DWORD code) {
        if (h != INVALID_HANDLE_VALUE) ops.close_handle(h);
        h = INVALID_HANDLE_VALUE;
        if (!temp.empty()) ops.delete_file(temp.c_str());
        return FailSystem(r, code);
    };

    DWORD code = 0;
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        temp = TempName(folder);
        h = ops.create_file(temp.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE) break;
        code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        temp.clear();
        return FailSystem(r, code);
    }

    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kMaxCall));
        unsigned long n = 0;
        if (!ops.write_file(h, bytes.data() + done, want, &n)) return abandon(::GetLastError());
        // No progress (or a count that makes no sense) would loop for ever.
        if (n == 0 || n > want) return abandon(ERROR_WRITE_FAULT);
        done += n;
    }
    r.bytes = done;
    if (!ops.flush_file_buffers(h)) return abandon(::GetLastError());
    const int closed = ops.close_handle(h);
    h = INVALID_HANDLE_VALUE;
    if (!closed) return abandon(::GetLastError());
    // Write-through: the call returns once the move is on disk, which is
    // what the POSIX save's directory fsync gives.
    if (!ops.move_file_ex(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return abandon(::GetLastError());
    }
    return 1;
}

}  // namespace quorvel
