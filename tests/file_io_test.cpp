// SPDX-License-Identifier: MIT
#include "files/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "files/image_file.hpp"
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

// ---- injected faults -----------------------------------------------------------

int g_calls = 0;  // calls of the injected function in this case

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
}

// ---- the temporary file ------------------------------------------------------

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

// ---- permissions ---------------------------------------------------------------

TEST(WriteFileSafely, NewFileModeFollowsTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TempDir dir;
        const std::string path = dir.Path("new.bin");
        UmaskScope scope(mask);
        ASSERT_EQ(WriteFileSafely(path, Pattern(10)), 1);
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
}

TEST(WriteFileSafely, ExistingFileKeepsItsPermissionBits) {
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
}

// Root ignores permission bits, so as root the save runs in a child process
// that has given up root for the unprivileged user "nobody" (uid 65534).
TEST(WriteFileSafely, ReadOnlyDirectoryFailsAndKeepsTheFile) {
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
}

// ---- symbolic links ------------------------------------------------------------

std::string LinkText(const std::string& path) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("<not a link>") : std::string(buf, static_cast<std::size_t>(n));
}

TEST(WriteFileSafely, SymlinkIsFollowedAndStays) {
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
}

// ---- targets that cannot be written -------------------------------------------

TEST(WriteFileSafely, UnusableTargetsFailAndCreateNothing) {
    TempDir dir;
    WriteAll(dir.Path("file.bin"), Pattern(10));
    ASSERT_EQ(::mkdir(dir.Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop.bin", dir.Path("loop.bin").c_str()), 0);
    struct Row {
        const char* name;
        std::string path;
        int error;
    };
    const Row rows[] = {
        {"EmptyName", "", ENOENT},
        {"MissingDirectory", dir.Path("no-such-dir/image.bin"), ENOENT},
        {"TargetIsADirectory", dir.Path("sub"), EISDIR},
        {"TrailingSlash", dir.Path("new/"), ENOENT},
        {"ThroughARegularFile", dir.Path("file.bin/image.bin"), ENOTDIR},
        {"SymlinkLoop", dir.Path("loop.bin"), ELOOP},
        {"NotARegularFile", "/dev/null", ENOTSUP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IoResult result;
        EXPECT_EQ(WriteFileSafely(row.path, Pattern(100), &result), 0);
        EXPECT_EQ(result.error, row.error);
        EXPECT_FALSE(result.Reason().empty());
        EXPECT_EQ(ListDir(dir.path), (Names{"file.bin", "loop.bin", "sub"}));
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

ssize_t ReadOneByte(int fd, void* buf, std::size_t count) {
    return PosixFileOps().read(fd, buf, std::min<std::size_t>(count, 1));
}
ssize_t ReadThenFail(int fd, void* buf, std::size_t count) {
    if (g_calls++ == 0) return PosixFileOps().read(fd, buf, std::min<std::size_t>(count, 10));
    errno = EIO;
    return -1;
}

TEST(ReadFilePrefix, TakesAtMostMaxBytes) {
    constexpr std::size_t kMax = 64;
    FileOps trickle = PosixFileOps();
    trickle.read = ReadOneByte;  // short reads must be continued, not taken as the end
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
    failing.read = ReadThenFail;
    struct Row {
        const char* name;
        std::string path;
        const FileOps* ops;
        int error;
    };
    const Row rows[] = {
        {"Missing", dir.Path("missing.bin"), &PosixFileOps(), ENOENT},
        {"Directory", dir.path, &PosixFileOps(), EISDIR},
        {"ReadFailsAfterData", dir.Path("code.bin"), &failing, EIO},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_calls = 0;
        std::uint8_t buf[64];
        IoResult result;
        EXPECT_EQ(ReadFilePrefix(row.path, buf, sizeof buf, &result, *row.ops), 0);
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.Reason(), std::strerror(row.error));
    }
    EXPECT_EQ(IoResult{}.Reason(), "");
}

// ---- the real calls ------------------------------------------------------------

volatile sig_atomic_t g_signalled = 0;
void OnSignal(int) { g_signalled = 1; }

// A read interrupted by a signal before any data came must be made again, not
// taken as an error (the handler is installed without SA_RESTART).
TEST(PosixFileOps, ReadIsRetriedAfterASignal) {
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
}

}  // namespace
}  // namespace quorvel
