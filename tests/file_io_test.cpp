// SPDX-License-Identifier: MIT
#include "files/file_io.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "files/image_file.hpp"
#include "file_test_support.hpp"
#include "files/report.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::Exists;
using test::ListDir;
using test::Pattern;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

using Names = std::vector<std::string>;

#ifndef _WIN32
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

struct UmaskScope {
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};
#endif

// ---- injected faults -----------------------------------------------------------

int g_calls = 0;  // calls of the injected function in this case

#ifdef _WIN32
// A Win32 call that fails: its failure value, with code in GetLastError.
int Failed(DWORD code) {
    ::SetLastError(code);
    return 0;
}
void* CreateNewDenied(const wchar_t* path, unsigned long access, unsigned long share, unsigned long disposition,
                      unsigned long flags) {
    if (disposition == CREATE_NEW) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return PosixFileOps().create_file(path, access, share, disposition, flags);
}
int WriteShortThenDiskFull(void* h, const void* buf, unsigned long count, unsigned long* done) {
    if (g_calls++ == 0) return PosixFileOps().write_file(h, buf, std::min<unsigned long>(count, 10), done);
    *done = 0;
    return Failed(ERROR_DISK_FULL);
}
int WriteNothing(void*, const void*, unsigned long, unsigned long* done) {
    *done = 0;
    return 1;
}
int FlushFails(void*) { return Failed(ERROR_IO_DEVICE); }
// Only the close of the new file fails (the second close of a save over an
// existing file; the first ends a look at the old one).
int SecondCloseFails(void* h) {
    PosixFileOps().close_handle(h);  // gone, as after a real failing close
    return g_calls++ == 1 ? Failed(ERROR_IO_DEVICE) : 1;
}
int MoveFails(const wchar_t*, const wchar_t*, unsigned long) { return Failed(ERROR_ACCESS_DENIED); }

struct Fault {
    const char* name;
    void (*inject)(FileOps&);
    int error;
};
const Fault kFaults[] = {
    {"CannotCreate", [](FileOps& o) { o.create_file = CreateNewDenied; }, ERROR_ACCESS_DENIED},
    {"ShortWriteThenDiskFull", [](FileOps& o) { o.write_file = WriteShortThenDiskFull; }, ERROR_DISK_FULL},
    {"WriteReturnsZero", [](FileOps& o) { o.write_file = WriteNothing; }, ERROR_WRITE_FAULT},
    {"FlushFails", [](FileOps& o) { o.flush_file_buffers = FlushFails; }, ERROR_IO_DEVICE},
    {"CloseFails", [](FileOps& o) { o.close_handle = SecondCloseFails; }, ERROR_IO_DEVICE},
    {"MoveFails", [](FileOps& o) { o.move_file_ex = MoveFails; }, ERROR_ACCESS_DENIED},
};
#else

bool Creates(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

int OpenCreateDenied(const char* path, int flags, mode_t mode) {
    if (Creates(flags)) {
        errno = EACCES;
        return -1;
    }
    return PosixFileOps().open(path, flags, mode);
}
ssize_t WriteShortThenDiskFull(int fd, const void* buf, std::size_t count) {
    if (g_calls++ == 0) return PosixFileOps().write(fd, buf, std::min<std::size_t>(count, 10));
    errno = ENOSPC;
    return -1;
}
ssize_t WriteNothing(int, const void*, std::size_t) { return 0; }
int FsyncFails(int) {
    errno = EIO;
    return -1;
}
int CloseFails(int fd) {
    PosixFileOps().close(fd);  // gone, as after a real failing close
    errno = EIO;
    return -1;
}
int RenameFails(const char*, const char*) {
    errno = EACCES;
    return -1;
}

struct Fault {
    const char* name;
    void (*inject)(FileOps&);
    int error;
};
const Fault kFaults[] = {
    {"CannotCreate", [](FileOps& o) { o.open = OpenCreateDenied; }, EACCES},
    {"ShortWriteThenDiskFull", [](FileOps& o) { o.write = WriteShortThenDiskFull; }, ENOSPC},
    {"WriteReturnsZero", [](FileOps& o) { o.write = WriteNothing; }, EIO},
    {"FsyncFails", [](FileOps& o) { o.fsync = FsyncFails; }, EIO},
    {"CloseFails", [](FileOps& o) { o.close = CloseFails; }, EIO},
    {"RenameFails", [](FileOps& o) { o.rename = RenameFails; }, EACCES},
};

#endif

// Both writers go through the safe write; a fault anywhere in it must leave the
// old file exactly as it was and no temporary file behind.
TEST(SafeWriteFaults, OldFileKeptAndNoTempLeft) {
    EpromImage image;
    image.fill(0x42);
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        FileOps ops = PosixFileOps();
        fault.inject(ops);
        const auto old = Pattern(1234, 7);

        {
            SCOPED_TRACE("SaveImageFile");
            TempDir dir;
            const std::string path = dir.Path("target.bin");
            WriteAll(path, old);
            g_calls = 0;
            int modified = 1;
            IoResult result;
            EXPECT_EQ(SaveImageFile(path, image, modified, &result, ops), 0);
            EXPECT_EQ(modified, 1);
            EXPECT_EQ(result.error, fault.error);
            EXPECT_FALSE(result.Reason().empty());
            EXPECT_EQ(ReadAll(path), old);
            EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
        }
        {
            SCOPED_TRACE("WriteConfigReport");
            TempDir dir;
            const std::string path = dir.Path("target.bin");
            WriteAll(path, old);
            g_calls = 0;
            IoResult result;
            EXPECT_EQ(WriteConfigReport(path, image, "NONAME.BIN", &result, ops), 0);
            EXPECT_EQ(result.error, fault.error);
            EXPECT_EQ(ReadAll(path), old);
            EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
        }
    }
}

// The new file is in place once renamed, but until its directory is synced
// the rename may not survive a power cut: a failed directory sync is a failed
// save (the caller keeps its modified flag). A file system that cannot sync
// directories at all (EINVAL) is not a failure.
TEST(SafeWriteFaults, DirectorySyncFailureIsAFailedSave) {
    QUORVEL_LINUX_ONLY("no folder is synced on Windows: the move itself is write-through");
#ifndef _WIN32
    for (int error : {EIO, EINVAL}) {
        TempDir dir;
        const std::string path = dir.Path("target.bin");
        FileOps ops = PosixFileOps();
        static int s_error;
        s_error = error;
        ops.fsync = [](int fd) -> int {
            if (g_calls++ == 0) return PosixFileOps().fsync(fd);
            errno = s_error;
            return -1;
        };
        g_calls = 0;
        const auto bytes = Pattern(100);
        IoResult result;
        EXPECT_EQ(WriteFileSafely(path, bytes, &result, ops), error == EINVAL ? 1 : 0) << error;
        EXPECT_EQ(g_calls, 2) << "the directory was not synced";
        EXPECT_EQ(result.error, error == EINVAL ? 0 : error);
        EXPECT_EQ(ReadAll(path), bytes);  // the new bytes are there either way
        EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
    }
#endif
}

#ifdef _WIN32
// Every call of a save, in order, with what it was given.
struct Call {
    std::string name;
    std::wstring path, to;
    unsigned long access = 0, disposition = 0, flags = 0;
};
std::vector<Call> g_log;
void* LogCreate(const wchar_t* path, unsigned long access, unsigned long share, unsigned long disposition,
                unsigned long flags) {
    g_log.push_back({"create_file", path, {}, access, disposition, 0});
    return PosixFileOps().create_file(path, access, share, disposition, flags);
}
int LogWrite(void* h, const void* buf, unsigned long count, unsigned long* done) {
    g_log.push_back({"write_file", {}, {}, 0, 0, 0});
    return PosixFileOps().write_file(h, buf, count, done);
}
int LogFlush(void* h) {
    g_log.push_back({"flush_file_buffers", {}, {}, 0, 0, 0});
    return PosixFileOps().flush_file_buffers(h);
}
int LogClose(void* h) {
    g_log.push_back({"close_handle", {}, {}, 0, 0, 0});
    return PosixFileOps().close_handle(h);
}
int LogMove(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    g_log.push_back({"move_file_ex", from, to, 0, 0, flags});
    return PosixFileOps().move_file_ex(from, to, flags);
}

// The folder part of a path, separator included, in either spelling.
std::wstring FolderOf(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// On Windows a save is a new file made beside the target (CREATE_NEW, in the
// folder as the target's name spells it, with \ or /), written, flushed,
// closed, then moved over the target with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH: nothing is written into the old file.
TEST(WriteFileSafely, WindowsSaveIsATempFileBesideTheTargetFlushedThenMoved) {
    TempDir dir;
    ASSERT_TRUE(test::MakeDir(dir.Path("sub")));
    std::string backslashed = dir.Path("sub/target.bin");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    std::string mixed = dir.path + "\\sub/target.bin";
    struct Row {
        const char* name;
        std::string path;  // as the save is given it
        bool relative;     // from the scratch folder as the current one
    };
    const Row rows[] = {
        {"Slashes", dir.Path("sub/target.bin"), false},
        {"Backslashes", backslashed, false},
        {"Mixed", mixed, false},
        {"RelativeWithABackslash", "sub\\target.bin", true},
        {"BareName", "target.bin", true},
    };
    const auto bytes = Pattern(5000, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string real = row.path == "target.bin" ? dir.Path("target.bin") : dir.Path("sub/target.bin");
        WriteAll(real, Pattern(10));
        std::unique_ptr<test::WorkIn> cwd;
        if (row.relative) cwd = std::make_unique<test::WorkIn>(dir, dir.path, std::vector<std::string>{});
        FileOps ops = PosixFileOps();
        ops.create_file = LogCreate;
        ops.write_file = LogWrite;
        ops.flush_file_buffers = LogFlush;
        ops.close_handle = LogClose;
        ops.move_file_ex = LogMove;
        g_log.clear();
        IoResult result;
        ASSERT_EQ(WriteFileSafely(row.path, bytes, &result, ops), 1) << result.Reason();
        cwd.reset();
        EXPECT_EQ(ReadAll(real), bytes);
        const bool bare = row.path == "target.bin";
        EXPECT_EQ(ListDir(real.substr(0, real.rfind('/'))), bare ? (Names{"sub", "target.bin"}) : Names{"target.bin"});

        // From the new file's creation on: create, write, flush, close, move.
        const auto made = std::find_if(g_log.begin(), g_log.end(), [](const Call& c) {
            return c.name == "create_file" && c.disposition == CREATE_NEW;
        });
        ASSERT_NE(made, g_log.end());
        std::vector<std::string> order;
        for (auto c = made; c != g_log.end(); ++c) order.push_back(c->name);
        EXPECT_EQ(order, (std::vector<std::string>{"create_file", "write_file", "flush_file_buffers", "close_handle",
                                                   "move_file_ex"}));
        EXPECT_EQ(made->access, static_cast<unsigned long>(GENERIC_WRITE));
        const std::wstring wide_target = test::WidePath(row.path);
        EXPECT_EQ(FolderOf(made->path), FolderOf(wide_target));
        const std::wstring temp_name = made->path.substr(FolderOf(made->path).size());
        EXPECT_EQ(temp_name.rfind(L".quorvel-", 0), 0u);
        const Call& move = g_log.back();
        EXPECT_EQ(move.path, made->path);
        EXPECT_EQ(move.to, wide_target);
        EXPECT_EQ(move.flags, static_cast<unsigned long>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        // No other call opened the target for writing.
        for (const Call& c : g_log) {
            if (c.name == "create_file" && c.path == wide_target) {
                EXPECT_EQ(c.access, 0ul);
            }
        }
    }
}

// A target that another program holds open without letting it be deleted
// cannot be moved over: the save fails with the system's reason, and the old
// file and the folder are as they were.
TEST(WriteFileSafely, WindowsTargetHeldOpenByAnotherProgramFailsAndIsKept) {
    TempDir dir;
    const std::string path = dir.Path("radio.bin");
    const auto old = Pattern(1000, 4);
    WriteAll(path, old);
    const HANDLE held = ::CreateFileW(test::WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    IoResult result;
    const int ok = WriteFileSafely(path, Pattern(32768, 5), &result);
    ::CloseHandle(held);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(result.error == ERROR_SHARING_VIOLATION || result.error == ERROR_ACCESS_DENIED) << result.error;
    EXPECT_EQ(result.Reason(), test::SystemText(result.error));
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(ListDir(dir.path), Names{"radio.bin"});
}
#endif

// ---- the temporary file ------------------------------------------------------

#ifndef _WIN32
// The names a save gave its temporary file, and the flags of its creation.
std::vector<std::string> g_named;
int g_create_flags = 0;

// A file system without unnamed files: O_TMPFILE is refused as not supported.
int OpenNoTmpfile(const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return PosixFileOps().open(path, flags, mode);
}
int OpenClashesThrice(const char* path, int flags, mode_t mode) {
    if (flags & O_CREAT) {
        g_named.push_back(path);
        g_create_flags = flags;
        if (g_named.size() <= 3) {
            errno = EEXIST;
            return -1;
        }
    }
    return OpenNoTmpfile(path, flags, mode);
}
int OpenRecordingFlags(const char* path, int flags, mode_t mode) {
    if (Creates(flags)) g_create_flags = flags;
    return PosixFileOps().open(path, flags, mode);
}
int LinkClashesThrice(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    g_named.push_back(to);
    if (g_named.size() <= 3) {
        errno = EEXIST;
        return -1;
    }
    return PosixFileOps().link(from_dir, from, to_dir, to, flags);
}

// The new file is made unnamed and named only when complete; where the file
// system has no unnamed files, it is created under a hidden name. Either way
// a name that is taken is never reused, and the name is in the target's folder.
TEST(WriteFileSafely, TempNameClashTriesAnotherNameInTheSameDirectory) {
    struct Row {
        const char* name;
        FileOps ops;
        int create_flags;  // what the creating open asked for
    };
    FileOps unnamed = PosixFileOps(), named = PosixFileOps();
    unnamed.open = OpenRecordingFlags;
    unnamed.link = LinkClashesThrice;
    named.open = OpenClashesThrice;
    const Row rows[] = {
        {"UnnamedThenLinked", unnamed, O_TMPFILE | O_WRONLY},
        {"NamedWhereNoTmpfile", named, O_CREAT | O_EXCL | O_WRONLY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.Path("target.bin");
        WriteAll(path, Pattern(10));
        g_named.clear();
        g_create_flags = 0;
        const auto bytes = Pattern(5000, 3);
        IoResult result;
        ASSERT_EQ(WriteFileSafely(path, bytes, &result, row.ops), 1) << result.Reason();
        EXPECT_EQ(ReadAll(path), bytes);
        ASSERT_EQ(g_named.size(), 4u);
        EXPECT_EQ(std::set<std::string>(g_named.begin(), g_named.end()).size(), 4u);
        for (const std::string& name : g_named) {
            EXPECT_EQ(name.rfind(dir.path + "/", 0), 0u) << name;
            EXPECT_EQ(name.find('/', dir.path.size() + 1), std::string::npos) << name;
        }
        EXPECT_EQ(g_create_flags & (O_CREAT | O_EXCL | O_TMPFILE | O_ACCMODE), row.create_flags);
        EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
    }
}
#else
// The names a save tried for its new file; the first three are taken.
std::vector<std::wstring> g_named;
DWORD g_clash = 0;
void* CreateClashesThrice(const wchar_t* path, unsigned long access, unsigned long share, unsigned long disposition,
                          unsigned long flags) {
    if (disposition == CREATE_NEW) {
        g_named.push_back(path);
        if (g_named.size() <= 3) {
            ::SetLastError(g_clash);
            return INVALID_HANDLE_VALUE;
        }
    }
    return PosixFileOps().create_file(path, access, share, disposition, flags);
}

// The new file is created under a hidden name (CREATE_NEW); a name that is
// taken is never reused, and every name is in the target's folder, however
// the target's path separates its folders.
TEST(WriteFileSafely, TempNameClashTriesAnotherNameInTheSameDirectory) {
    struct Row {
        const char* name;
        char separator;  // between the folder and the target's name
        DWORD clash;     // what CreateFileW says of a taken name
    };
    const Row rows[] = {
        {"FileExists", '/', ERROR_FILE_EXISTS},
        {"AlreadyExists", '/', ERROR_ALREADY_EXISTS},
        {"BackslashedPath", '\\', ERROR_FILE_EXISTS},
    };
    FileOps ops = PosixFileOps();
    ops.create_file = CreateClashesThrice;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string folder = dir.path;
        if (row.separator == '\\') std::replace(folder.begin(), folder.end(), '/', '\\');
        const std::string path = folder + row.separator + "target.bin";
        WriteAll(dir.Path("target.bin"), Pattern(10));
        g_named.clear();
        g_clash = row.clash;
        const auto bytes = Pattern(5000, 3);
        IoResult result;
        ASSERT_EQ(WriteFileSafely(path, bytes, &result, ops), 1) << result.Reason();
        EXPECT_EQ(ReadAll(dir.Path("target.bin")), bytes);
        ASSERT_EQ(g_named.size(), 4u);
        EXPECT_EQ(std::set<std::wstring>(g_named.begin(), g_named.end()).size(), 4u);
        const std::wstring prefix = test::WidePath(folder + row.separator);
        for (const std::wstring& name : g_named) {
            EXPECT_EQ(name.rfind(prefix, 0), 0u);
            EXPECT_EQ(name.find_first_of(L"\\/", prefix.size()), std::wstring::npos);
        }
        EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
    }
}
#endif

// ---- permissions ---------------------------------------------------------------

TEST(WriteFileSafely, NewFileModeFollowsTheUmask) {
    QUORVEL_LINUX_ONLY("permission bits and the umask; a new file on Windows takes the folder's inherited ACL");
#ifndef _WIN32
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TempDir dir;
        const std::string path = dir.Path("new.bin");
        UmaskScope scope(mask);
        ASSERT_EQ(WriteFileSafely(path, Pattern(10)), 1);
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
#endif
}

TEST(WriteFileSafely, ExistingFileKeepsItsPermissionBits) {
    QUORVEL_LINUX_ONLY("chmod bits; the read-only attribute is kept by refusing the save (SaveBoundaries)");
#ifndef _WIN32
    UmaskScope scope(022);
    for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0664}}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TempDir dir;
        const std::string path = dir.Path("image.bin");
        WriteAll(path, Pattern(40000));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const auto bytes = Pattern(32768, 9);
        ASSERT_EQ(WriteFileSafely(path, bytes), 1);
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadAll(path), bytes);
    }
#endif
}

// Root ignores permission bits, so as root the save runs in a child process
// that has given up root for the unprivileged user "nobody" (uid 65534).
TEST(WriteFileSafely, ReadOnlyDirectoryFailsAndKeepsTheFile) {
    QUORVEL_LINUX_ONLY("a folder's read-only attribute does not stop files being made in it on Windows");
#ifndef _WIN32
    TempDir dir;
    const std::string path = dir.Path("image.bin");
    const auto old = Pattern(32768);
    WriteAll(path, old);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);

    int error = 0;
    if (::geteuid() != 0) {
        IoResult result;
        EXPECT_EQ(WriteFileSafely(path, Pattern(100, 1), &result), 0);
        EXPECT_FALSE(result.Reason().empty());
        error = result.error;
    } else {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
            IoResult result;
            const int ok = WriteFileSafely(path, Pattern(100, 1), &result);
            ::_exit(ok ? 201 : (result.error > 0 && result.error < 200 ? result.error : 202));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        error = WEXITSTATUS(status);
        ASSERT_NE(error, 200) << "could not switch to the user nobody";
        EXPECT_NE(error, 201) << "the save succeeded in a read-only directory";
    }
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(ListDir(dir.path), Names{"image.bin"});
#endif
}

// ---- symbolic links ------------------------------------------------------------

#ifndef _WIN32
std::string LinkText(const std::string& path) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("<not a link>") : std::string(buf, static_cast<std::size_t>(n));
}

#endif

TEST(WriteFileSafely, SymlinkIsFollowedAndStays) {
    QUORVEL_LINUX_ONLY("symbolic links need a privilege on Windows, and a save there replaces one (file_io_win32.cpp)");
#ifndef _WIN32
    struct Link {
        std::string name, points_to;
    };
    struct Row {
        const char* name;
        std::vector<Link> links;  // made in this order; names relative to the scratch directory
        std::string write_to;
        std::string real;  // the file that must receive the bytes
        bool real_exists;
        Names top, sub;  // directory contents afterwards
    };
    const Row rows[] = {
        {"SameDirectory",
         {{"link.bin", "real.bin"}},
         "link.bin",
         "real.bin",
         true,
         {"link.bin", "real.bin", "sub"},
         {}},
        {"IntoSubdirectory",
         {{"link.bin", "sub/real.bin"}},
         "link.bin",
         "sub/real.bin",
         true,
         {"link.bin", "sub"},
         {"real.bin"}},
        {"RelativeToTheLinksDirectory",
         {{"sub/link.bin", "../real.bin"}},
         "sub/link.bin",
         "real.bin",
         true,
         {"real.bin", "sub"},
         {"link.bin"}},
        {"Chain",
         {{"b.bin", "sub/real.bin"}, {"a.bin", "b.bin"}},
         "a.bin",
         "sub/real.bin",
         true,
         {"a.bin", "b.bin", "sub"},
         {"real.bin"}},
        {"Absolute",
         {{"link.bin", "@/sub/real.bin"}},
         "link.bin",
         "sub/real.bin",
         true,
         {"link.bin", "sub"},
         {"real.bin"}},
        {"Dangling", {{"link.bin", "sub/new.bin"}}, "link.bin", "sub/new.bin", false, {"link.bin", "sub"}, {"new.bin"}},
    };
    const auto old = Pattern(500, 1);
    const auto bytes = Pattern(32768, 2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir scratch;
        ASSERT_EQ(::mkdir(scratch.Path("sub").c_str(), 0755), 0);
        if (row.real_exists) WriteAll(scratch.Path(row.real), old);
        std::vector<std::string> targets;
        for (const Link& link : row.links) {
            const std::string to = link.points_to[0] == '@' ? scratch.path + link.points_to.substr(1) : link.points_to;
            ASSERT_EQ(::symlink(to.c_str(), scratch.Path(link.name).c_str()), 0);
            targets.push_back(to);
        }
        IoResult result;
        ASSERT_EQ(WriteFileSafely(scratch.Path(row.write_to), bytes, &result), 1) << result.Reason();
        EXPECT_EQ(ReadAll(scratch.Path(row.real)), bytes);
        for (std::size_t i = 0; i < row.links.size(); ++i) {
            EXPECT_EQ(LinkText(scratch.Path(row.links[i].name)), targets[i]);
        }
        EXPECT_EQ(ListDir(scratch.path), row.top);
        EXPECT_EQ(ListDir(scratch.Path("sub")), row.sub);
    }
#endif
}

// ---- targets that cannot be written -------------------------------------------

TEST(WriteFileSafely, UnusableTargetsFailAndCreateNothing) {
    TempDir dir;
    WriteAll(dir.Path("file.bin"), Pattern(10));
    ASSERT_TRUE(test::MakeDir(dir.Path("sub")));
#ifndef _WIN32
    ASSERT_EQ(::symlink("loop.bin", dir.Path("loop.bin").c_str()), 0);
    const Names made{"file.bin", "loop.bin", "sub"};
#else
    const Names made{"file.bin", "sub"};
#endif
    struct Row {
        const char* name;
        std::string path;
        int error;
    };
    const Row rows[] = {
        {"EmptyName", "", QUORVEL_POSIX_OR_WINDOWS(ENOENT, ERROR_PATH_NOT_FOUND)},
        {"MissingDirectory", dir.Path("no-such-dir/image.bin"), QUORVEL_POSIX_OR_WINDOWS(ENOENT, ERROR_PATH_NOT_FOUND)},
        {"TargetIsADirectory", dir.Path("sub"), EISDIR},
        {"TrailingSlash", dir.Path("new/"), QUORVEL_POSIX_OR_WINDOWS(ENOENT, ERROR_PATH_NOT_FOUND)},
        {"TrailingBackslash", dir.Path("new\\"), QUORVEL_POSIX_OR_WINDOWS(test::kNoSuchCase, ERROR_PATH_NOT_FOUND)},
        {"ThroughARegularFile", dir.Path("file.bin/image.bin"), QUORVEL_POSIX_OR_WINDOWS(ENOTDIR, ERROR_PATH_NOT_FOUND)},
        {"SymlinkLoop", dir.Path("loop.bin"), QUORVEL_POSIX_OR_WINDOWS(ELOOP, test::kNoSuchCase)},
        {"NotARegularFile", QUORVEL_POSIX_OR_WINDOWS("/dev/null", "NUL"), ENOTSUP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.error == test::kNoSuchCase) continue;
        IoResult result;
        EXPECT_EQ(WriteFileSafely(row.path, Pattern(100), &result), 0);
        EXPECT_EQ(result.error, row.error);
        EXPECT_FALSE(result.Reason().empty());
        EXPECT_EQ(ListDir(dir.path), made);
        EXPECT_TRUE(ListDir(dir.Path("sub")).empty());
        EXPECT_EQ(ReadAll(dir.Path("file.bin")), Pattern(10));
    }
}

TEST(WriteFileSafely, EmptyContentMakesAnEmptyFile) {
    TempDir dir;
    const std::string path = dir.Path("empty.txt");
    WriteAll(path, Pattern(100));
    ASSERT_EQ(WriteFileSafely(path, {}), 1);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(ReadAll(path).empty());
}

// ---- ReadFilePrefix ------------------------------------------------------------

#ifdef _WIN32
int ReadOneByte(void* h, void* buf, unsigned long count, unsigned long* done) {
    return PosixFileOps().read_file(h, buf, std::min<unsigned long>(count, 1), done);
}
int ReadThenFail(void* h, void* buf, unsigned long count, unsigned long* done) {
    if (g_calls++ == 0) return PosixFileOps().read_file(h, buf, std::min<unsigned long>(count, 10), done);
    *done = 0;
    ::SetLastError(ERROR_IO_DEVICE);
    return 0;
}
#else
ssize_t ReadOneByte(int fd, void* buf, std::size_t count) {
    return PosixFileOps().read(fd, buf, std::min<std::size_t>(count, 1));
}
ssize_t ReadThenFail(int fd, void* buf, std::size_t count) {
    if (g_calls++ == 0) return PosixFileOps().read(fd, buf, std::min<std::size_t>(count, 10));
    errno = EIO;
    return -1;
}
#endif

TEST(ReadFilePrefix, TakesAtMostMaxBytes) {
    constexpr std::size_t kMax = 64;
    FileOps trickle = PosixFileOps();
    // Short reads must be continued, not taken as the end.
#ifdef _WIN32
    trickle.read_file = ReadOneByte;
#else
    trickle.read = ReadOneByte;
#endif
    struct Row {
        std::size_t size, bytes;
        bool longer;
    };
    for (const Row row : {Row{0, 0, false}, Row{10, 10, false}, Row{63, 63, false}, Row{64, 64, false},
                          Row{65, 64, true}, Row{100000, 64, true}}) {
        for (const FileOps* ops : {&PosixFileOps(), static_cast<const FileOps*>(&trickle)}) {
            SCOPED_TRACE(std::to_string(row.size) + (ops == &trickle ? " one byte per read" : ""));
            TempDir dir;
            const std::string path = dir.Path("code.bin");
            const auto file = Pattern(row.size, 5);
            WriteAll(path, file);
            std::vector<std::uint8_t> buf(kMax + 1, 0xFF);
            IoResult result;
            ASSERT_EQ(ReadFilePrefix(path, buf.data(), kMax, &result, *ops), 1);
            EXPECT_EQ(result.bytes, row.bytes);
            EXPECT_EQ(result.longer, row.longer);
            EXPECT_TRUE(std::equal(file.begin(), file.begin() + row.bytes, buf.begin()));
            EXPECT_EQ(buf[kMax], 0xFF) << "wrote past max";
        }
    }
}

TEST(ReadFilePrefix, FailuresGiveTheReason) {
    TempDir dir;
    WriteAll(dir.Path("code.bin"), Pattern(100));
    FileOps failing = PosixFileOps();
#ifdef _WIN32
    failing.read_file = ReadThenFail;
#else
    failing.read = ReadThenFail;
#endif
    struct Row {
        const char* name;
        std::string path;
        const FileOps* ops;
        int error;
        std::string reason;
    };
    // The system's text on Windows; a folder is refused by the file layer itself.
    const Row rows[] = {
        {"Missing", dir.Path("missing.bin"), &PosixFileOps(), test::kFileNotFound, test::SystemText(test::kFileNotFound)},
        {"Directory", dir.path, &PosixFileOps(), EISDIR, std::strerror(EISDIR)},
        {"ReadFailsAfterData", dir.Path("code.bin"), &failing, test::kIoError, test::SystemText(test::kIoError)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_calls = 0;
        std::uint8_t buf[64];
        IoResult result;
        EXPECT_EQ(ReadFilePrefix(row.path, buf, sizeof buf, &result, *row.ops), 0);
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.Reason(), row.reason);
    }
    EXPECT_EQ(IoResult{}.Reason(), "");
}

// ---- the real calls ------------------------------------------------------------

#ifndef _WIN32
volatile sig_atomic_t g_signalled = 0;
void OnSignal(int) { g_signalled = 1; }
#endif

// A read interrupted by a signal before any data came must be made again, not
// taken as an error (the handler is installed without SA_RESTART).
TEST(PosixFileOps, ReadIsRetriedAfterASignal) {
    QUORVEL_LINUX_ONLY("signals interrupting a read");
#ifndef _WIN32
    struct sigaction action {
    }, old{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    g_signalled = 0;

    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(::write(fds[1], "x", 1), 1);
    });
    char c = 0;
    const ssize_t n = PosixFileOps().read(fds[0], &c, 1);
    const int error = errno;
    writer.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    ::close(fds[0]);
    ::close(fds[1]);

    EXPECT_EQ(g_signalled, 1);
    ASSERT_EQ(n, 1) << std::strerror(error);
    EXPECT_EQ(c, 'x');
#endif
}

}  // namespace
}  // namespace quorvel
