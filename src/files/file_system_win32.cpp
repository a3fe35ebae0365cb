// SPDX-License-Identifier: MIT
// The verbs of file_system.hpp on Windows.
//
// Handles are always binary (no text-mode translation of 0x0A or 0x1A); paths
// are UTF-8 above and UTF-16 at every call, made absolute and given the
// "\\?\" prefix, so that no path is refused for being longer than 260
// characters.
//
// What only this system does, or does not do:
// - no unnamed temporary file: the new file is named from the start
//   (CREATE_NEW), and moved over the target with write-through, which makes
//   the move durable as the POSIX folder sync does;
// - a save's temporary file is held open for as long as its save lives, on a
//   handle that denies nobody else but a later save's claim (which asks for
//   sole access): that is what tells a live file from a leftover;
// - no owner, group or permission bits to keep: the new file gets the
//   folder's inherited permissions, as any new file there;
// - a symbolic link (reparse point) at the target is replaced, not followed;
// - no pipe is opened by name: one is read as standard input only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/file_system.hpp"

namespace quorvel {

namespace {

constexpr DWORD kMaxCall = 1u << 30;  // ReadFile and WriteFile count in a DWORD
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Win(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle Ours(HANDLE h) { return reinterpret_cast<Handle>(h); }

// GetLastError after a failed call; never 0, which would read as success.
int LastError() {
    const DWORD code = ::GetLastError();
    return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_GEN_FAILURE);
}

std::string Utf8(const wchar_t* text, int length) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}
std::string Utf8(const std::wstring& text) { return Utf8(text.data(), static_cast<int>(text.size())); }

// UTF-8 to UTF-16; bytes that are not UTF-8 are refused, not guessed at.
int Wide(const std::string& text, std::wstring& out) {
    out.clear();
    if (text.empty()) return 0;
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return ERROR_FILENAME_EXCED_RANGE;
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return LastError();
    out.assign(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n);
    return 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The absolute form of a path with the prefix that lifts the 260-character
// limit: \\?\C:\..., \\?\UNC\server\share\...; a device (\\.\NUL) as it is.
int SystemPath(const std::string& path, std::wstring& out) {
    std::wstring w;
    if (const int code = Wide(path, w)) return code;
    if (w.empty()) return ERROR_PATH_NOT_FOUND;
    if (w.rfind(L"\\\\?\\", 0) == 0) {
        out = w;
        return 0;
    }
    DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return LastError();
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return n == 0 ? LastError() : ERROR_FILENAME_EXCED_RANGE;
    full.resize(n);
    if (full.rfind(L"\\\\.\\", 0) == 0) {
        out = full;
    } else if (full.rfind(L"\\\\", 0) == 0) {
        out = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
        out = L"\\\\?\\" + full;
    }
    return 0;
}

// The identity and kind of an open handle: FILE_TYPE_DISK and not a folder is
// a regular file.
int LookAt(HANDLE h, FileFacts* f) {
    ::SetLastError(0);
    const DWORD type = ::GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != 0) return LastError();
    if (type == FILE_TYPE_PIPE) {
        f->kind = FileKind::kPipe;
        return 0;
    }
    if (type == FILE_TYPE_CHAR) {
        f->kind = FileKind::kCharDevice;
        return 0;
    }
    if (type != FILE_TYPE_DISK) {
        f->kind = FileKind::kOther;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION i{};
    if (!::GetFileInformationByHandle(h, &i)) return LastError();
    if (i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        f->kind = FileKind::kDirectory;
    } else if (i.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        f->kind = FileKind::kSymlink;  // seen only where it was opened as itself
    } else {
        f->kind = FileKind::kRegular;
    }
    f->id =
        FileId{i.dwVolumeSerialNumber, (static_cast<std::uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow, true};
    const std::uint64_t size = (static_cast<std::uint64_t>(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
    f->size = f->kind == FileKind::kRegular ? static_cast<std::int64_t>(size) : -1;
    f->links = i.nNumberOfLinks;
    f->write_protected = (i.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    f->protection = "read-only attribute";
    return 0;
}

// Opens a path only to look at it (no read or write access asked).
HANDLE OpenToLook(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether this process's user owns the file: its owner is the user, or the
// owner this process gives the files it makes (an administrator's files may
// belong to the Administrators group).
bool OwnedByMe(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool mine = false;
    HANDLE token = nullptr;
    if (owner && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
            DWORD size = 0;
            ::GetTokenInformation(token, which, nullptr, 0, &size);
            std::vector<unsigned char> buf(size);
            if (size == 0 || !::GetTokenInformation(token, which, buf.data(), size, &size)) continue;
            const PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                                                : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
            if (::EqualSid(sid, owner)) mine = true;
        }
        ::CloseHandle(token);
    }
    ::LocalFree(sd);
    return mine;
}

// ---- inputs ----------------------------------------------------------------------

int OpenInput(const char* path, bool, Handle* h, FileFacts* facts) {
    *h = kNoHandle;
    if (*path == '\0') return ERROR_FILE_NOT_FOUND;
    std::wstring w;
    if (const int code = SystemPath(path, w)) return code;
    // Looked at before it is opened for reading: opening a device may already do something.
    const DWORD attributes = ::GetFileAttributesW(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        facts->kind = FileKind::kDirectory;
        return 0;
    }
    const HANDLE file =
        ::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    if (const int code = LookAt(file, facts)) {
        ::CloseHandle(file);
        return code;
    }
    // By name only disk files: a pipe or a device name ("CON", "NUL") is refused.
    if (facts->kind != FileKind::kRegular) {
        ::CloseHandle(file);
        return 0;
    }
    *h = Ours(file);
    return 0;
}

int StandardStream(int which, Handle* h, FileFacts* facts) {
    const HANDLE stream = ::GetStdHandle(which == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    *h = Ours(stream);
    LookAt(stream, facts);  // what it is, where that can be had
    return 0;
}

int Read(Handle h, void* buf, std::size_t len, std::size_t* got, bool) {
    *got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(len, kMaxCall));
    DWORD done = 0;
    if (!::ReadFile(Win(h), buf, want, &done, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writer of a pipe has closed it: that is its end.
        if (code == ERROR_BROKEN_PIPE) return 0;
        return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_GEN_FAILURE);
    }
    *got = done;
    return 0;
}

int Identify(const char* path, FileFacts* facts) {
    if (*path == '\0') return ERROR_FILE_NOT_FOUND;
    std::wstring w;
    if (const int code = SystemPath(path, w)) return code;
    const HANDLE h = OpenToLook(w);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    const int code = LookAt(h, facts);
    ::CloseHandle(h);
    return code;
}

// ---- the target --------------------------------------------------------------------

// The folder part of a path, as messages name the folder: "." for a bare
// name, "C:" for "C:name".
std::string FolderOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] != '\\' && path[end - 1] != '/') --end;
    if (end == 0) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    // "\" and "C:\" keep their separator: without it they name other folders.
    if (end == 1 || (end == 3 && path[1] == ':')) return path.substr(0, end);
    return path.substr(0, end - 1);
}

int OpenTarget(const char* path, SaveTarget* t) {
    const std::string given = path;
    if (given.empty() || IsSeparator(static_cast<wchar_t>(given.back()))) return ERROR_PATH_NOT_FOUND;
    std::wstring w;
    if (const int code = SystemPath(given, w)) return code;
    t->path = given;
    t->folder = FolderOf(given);
    // A device name ("NUL", "COM1"): nothing a file could be put in place of.
    if (w.rfind(L"\\\\.\\", 0) == 0) {
        t->exists = true;
        t->facts.kind = FileKind::kCharDevice;
        return 0;
    }
    const DWORD attributes = ::GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) return code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        t->exists = true;
        t->facts.kind = FileKind::kDirectory;
        return 0;
    } else {
        const HANDLE h = OpenToLook(w);
        if (h == INVALID_HANDLE_VALUE) return LastError();
        const int code = LookAt(h, &t->facts);
        ::CloseHandle(h);
        if (code) return code;
        t->exists = true;
        // MoveFileExW would replace a read-only file; its owner made it so to keep it.
        t->facts.write_protected = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
    std::size_t cut = w.size();
    while (cut > 0 && !IsSeparator(w[cut - 1])) --cut;
    t->folder_prefix = Utf8(w.substr(0, cut));
    t->name = Utf8(w.substr(cut));
    if (t->name.empty()) return ERROR_PATH_NOT_FOUND;
    return 0;
}

void CloseTarget(SaveTarget*) {}

int InFolder(const SaveTarget& t, const char* name, std::wstring& out) { return Wide(t.folder_prefix + name, out); }

// ---- the temporary file --------------------------------------------------------------

int CreateTemp(const SaveTarget& t, const char* name, Handle* file, Handle* lock) {
    if (name == nullptr) return kUnsupported;
    std::wstring w;
    if (const int code = InFolder(t, name, w)) return code;
    // Shared for reading and deleting only: our own lock below, and the move.
    const HANDLE h = ::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return kNameTaken;
        return code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE;
    }
    // The lock: while this handle is open, a claim (sole access) fails.
    const HANDLE held =
        ::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        const int code = LastError();
        ::CloseHandle(h);
        ::DeleteFileW(w.c_str());
        return code;
    }
    *file = Ours(h);
    *lock = Ours(held);
    return 0;
}

int NameTemp(const SaveTarget&, Handle, const char*) { return kUnsupported; }
int KeepOwner(Handle, const FileFacts&) { return 0; }

int Write(Handle h, const void* buf, std::size_t len, std::size_t* done) {
    *done = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(len, kMaxCall));
    DWORD n = 0;
    if (!::WriteFile(Win(h), buf, want, &n, nullptr)) return LastError();
    *done = n;
    return 0;
}

int Flush(Handle h) { return ::FlushFileBuffers(Win(h)) ? 0 : LastError(); }
int Close(Handle h) { return ::CloseHandle(Win(h)) ? 0 : LastError(); }

int Replace(const SaveTarget& t, const char* temp) {
    std::wstring from, to;
    if (const int code = InFolder(t, temp, from)) return code;
    if (const int code = InFolder(t, t.name.c_str(), to)) return code;
    // Write-through: the call returns once the move is on disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    return 0;
}

int SyncFolder(const SaveTarget&) { return 0; }  // the move was write-through

int Claim(const SaveTarget& t, const char* name, Handle* h, FileFacts* facts) {
    *h = kNoHandle;
    std::wstring w;
    if (const int code = InFolder(t, name, w)) return code;
    // Sole access: refused while any handle is open, a live save's lock among them.
    const HANDLE file = ::CreateFileW(w.c_str(), DELETE | GENERIC_READ | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    if (const int code = LookAt(file, facts)) {
        ::CloseHandle(file);
        return code;
    }
    facts->mine = OwnedByMe(file);
    if (facts->kind != FileKind::kRegular) {
        ::CloseHandle(file);
        return 0;
    }
    *h = Ours(file);
    return 0;
}

// A claimed file goes by its handle: the name cannot have been given to
// another file since it was looked at.
int Remove(const SaveTarget& t, const char* name, Handle claimed) {
    if (claimed != kNoHandle) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        return ::SetFileInformationByHandle(Win(claimed), FileDispositionInfo, &disposition, sizeof disposition)
                   ? 0
                   : LastError();
    }
    std::wstring w;
    if (const int code = InFolder(t, name, w)) return code;
    return ::DeleteFileW(w.c_str()) ? 0 : LastError();
}

// The folder matches a pattern itself: one search gives every name there
// that begins with prefix. (A pattern matches short 8.3 names too; the long
// names are held to the prefix again.)
int ListNames(const SaveTarget& t, const char* prefix, std::vector<std::string>* names) {
    names->clear();
    std::wstring pattern;
    if (const int code = InFolder(t, (std::string(prefix) + "*").c_str(), pattern)) return code;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastError();
    const std::string_view wanted(prefix);
    do {
        std::string name = Utf8(found.cFileName, static_cast<int>(std::wcslen(found.cFileName)));
        if (name.compare(0, wanted.size(), wanted) == 0) names->push_back(std::move(name));
    } while (::FindNextFileW(search, &found));
    const int ended = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : LastError();
    ::FindClose(search);
    return ended;
}

constexpr FileOps kWin32Ops{OpenInput,  StandardStream, Read,      Identify, OpenTarget, CloseTarget,
                            CreateTemp, NameTemp,       KeepOwner, Write,    Flush,      Close,
                            Replace,    SyncFolder,     Claim,     Remove,   ListNames};

}  // namespace

const FileOps& SystemFileOps() { return kWin32Ops; }

// The system's text for an error code, in UTF-8, without its line break.
std::string SystemErrorText(int code) {
    if (code == kUnsupported) return "not supported on this file system";
    if (code == kNoWriter) return "nobody is writing to it";
    if (code == kNameTaken) code = ERROR_FILE_EXISTS;
    wchar_t* buf = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n ? Utf8(buf, static_cast<int>(n)) : std::string();
    if (buf) ::LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length)) return {};
    return Utf8(name, static_cast<int>(length));
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));  // names are ASCII
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(got < size ? got : 0);
    return Utf8(value);
}

// Only a plain relative name goes into folder: one that starts at a root
// (\\server, \\?\, \folder) or names a drive ("C:\x", "C:x") stays as it is.
std::string PathInFolder(const std::string& folder, const std::string& name) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (folder.empty() || name.empty() || separator(name.front()) || (name.size() >= 2 && name[1] == ':')) return name;
    return separator(folder.back()) ? folder + name : folder + '\\' + name;
}

}  // namespace quorvel
