// SPDX-License-Identifier: MIT
#include "files/file_io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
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

using test::ModeOf;
using test::UmaskScope;

// ---- injected faults -----------------------------------------------------------

int g_calls = 0;  // calls of the injected function in this case

const FileOps& Real() { return SystemFileOps(); }

int CreateDenied(const SaveTarget&, const char*, Handle*, Handle*) { return test::kAccessDenied; }
int WriteShortThenDiskFull(Handle h, const void* buf, std::size_t len, std::size_t* done) {
    if (g_calls++ == 0) return Real().write(h, buf, std::min<std::size_t>(len, 10), done);
    return test::kDiskFull;
}
int WriteNothing(Handle, const void*, std::size_t, std::size_t* done) {
    *done = 0;
    return 0;
}
int FlushFails(Handle) { return test::kIoError; }
// Only the close of the new file fails (the first close of a save).
int FirstCloseFails(Handle h) {
    Real().close(h);  // gone, as after a real failing close
    return g_calls++ == 0 ? test::kIoError : 0;
}
int ReplaceFails(const SaveTarget&, const char*) { return test::kAccessDenied; }
int NameFails(const SaveTarget&, Handle, const char*) { return test::kIoError; }

struct Fault {
    const char* name;
    void (*inject)(FileOps&);
    int error;
};
const Fault kFaults[] = {
    {"CannotCreate", [](FileOps& o) { o.create_temp = CreateDenied; }, test::kAccessDenied},
    {"ShortWriteThenDiskFull", [](FileOps& o) { o.write = WriteShortThenDiskFull; }, test::kDiskFull},
    {"WriteReturnsZero", [](FileOps& o) { o.write = WriteNothing; }, EIO},
    {"FlushFails", [](FileOps& o) { o.flush = FlushFails; }, test::kIoError},
    {"CloseFails", [](FileOps& o) { o.close = FirstCloseFails; }, test::kIoError},
    {"ReplaceFails", [](FileOps& o) { o.replace = ReplaceFails; }, test::kAccessDenied},
    // Where the file is made unnamed (Linux), naming it may fail too.
    {"NamingFails", [](FileOps& o) { o.name_temp = NameFails; }, test::kIoError},
};

// Both writers go through the safe write; a fault anywhere in it must leave the
// old file exactly as it was and no temporary file behind.
TEST(SafeWriteFaults, OldFileKeptAndNoTempLeft) {
    EpromImage image;
    image.fill(0x42);
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        FileOps ops = SystemFileOps();
        fault.inject(ops);
        const auto old = Pattern(1234, 7);
        // Naming is a step only where the new file is unnamed while written.
        bool reached = true;
        {
            SCOPED_TRACE("SaveImageFile");
            TempDir dir;
            const std::string path = dir.Path("target.bin");
            WriteAll(path, old);
            g_calls = 0;
            int modified = 1;
            IoResult result;
            const int ok = SaveImageFile(path, image, modified, &result, ops);
            reached = !(ok == 1 && std::string(fault.name) == "NamingFails");
            if (reached) {
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(modified, 1);
                EXPECT_EQ(result.error, fault.error);
                EXPECT_FALSE(result.Reason().empty());
                EXPECT_EQ(ReadAll(path), old);
            }
            EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
        }
        if (!reached) continue;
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

// Once the new file is in place the save is done: a folder that cannot then
// be synced is said in a warning, not reported as a failed save.
TEST(SafeWriteFaults, FolderSyncFailureIsAWarningWithTheFileInPlace) {
    TempDir dir;
    const std::string path = dir.Path("target.bin");
    WriteAll(path, Pattern(10));
    FileOps ops = SystemFileOps();
    ops.sync_folder = [](const SaveTarget&) { return test::kIoError; };
    const auto bytes = Pattern(100);
    IoResult result;
    EXPECT_EQ(WriteFileSafely(path, bytes, &result, ops), 1);
    EXPECT_EQ(result.error, 0);
    EXPECT_NE(result.warning.find("'" + path + "' was written, but its folder"), std::string::npos) << result.warning;
    EXPECT_NE(result.warning.find(test::SystemText(test::kIoError)), std::string::npos) << result.warning;
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
}

// A folder that cannot sync at all (EINVAL) is no failure and no warning.
TEST(SafeWriteFaults, FolderThatCannotBeSyncedIsNoWarning) {
    QUORVEL_LINUX_ONLY("no folder is synced on Windows: the move itself is write-through");
    TempDir dir;
    IoResult result;
    ASSERT_EQ(WriteFileSafely(dir.Path("a.bin"), Pattern(10), &result), 1);
    EXPECT_EQ(result.warning, "");
}

// Every verb of a save, in order, with the names it was given.
struct Call {
    std::string verb, name;
};
std::vector<Call> g_log;
// An unnamed file asked for where the system has none is no step of the save.
int LogCreate(const SaveTarget& t, const char* name, Handle* file, Handle* lock) {
    const int code = Real().create_temp(t, name, file, lock);
    if (code != kUnsupported) g_log.push_back({"create_temp", name ? name : ""});
    return code;
}
int LogName(const SaveTarget& t, Handle file, const char* name) {
    g_log.push_back({"name_temp", name});
    return Real().name_temp(t, file, name);
}
int LogWrite(Handle h, const void* buf, std::size_t len, std::size_t* done) {
    if (g_log.empty() || g_log.back().verb != "write") g_log.push_back({"write", ""});
    return Real().write(h, buf, len, done);
}
int LogFlush(Handle h) {
    g_log.push_back({"flush", ""});
    return Real().flush(h);
}
int LogClose(Handle h) {
    g_log.push_back({"close", ""});
    return Real().close(h);
}
int LogReplace(const SaveTarget& t, const char* temp) {
    g_log.push_back({"replace", temp + std::string(" -> ") + t.name});
    return Real().replace(t, temp);
}
int LogSync(const SaveTarget& t) {
    g_log.push_back({"sync_folder", ""});
    return Real().sync_folder(t);
}
FileOps LoggingOps() {
    FileOps ops = SystemFileOps();
    ops.create_temp = LogCreate;
    ops.name_temp = LogName;
    ops.write = LogWrite;
    ops.flush = LogFlush;
    ops.close = LogClose;
    ops.replace = LogReplace;
    ops.sync_folder = LogSync;
    return ops;
}

// A save is a new file made beside the target (unnamed until it is written
// where the system has such files), written, flushed, named, closed, then put
// in place of the target; its lock goes only then, and the folder is synced:
// nothing is written into the old file. The temporary name is hidden and
// derived from the target's.
TEST(WriteFileSafely, SaveIsATempFileBesideTheTargetFlushedThenPutInPlace) {
    TempDir dir;
    ASSERT_TRUE(test::MakeDir(dir.Path("sub")));
    struct Row {
        const char* name;
        std::string path;  // as the save is given it
        bool relative;     // from the scratch folder as the current one
    };
    std::string backslashed = dir.Path("sub/target.bin");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const Row rows[] = {
        {"Absolute", dir.Path("sub/target.bin"), false},
        {"Relative", "sub/target.bin", true},
        {"BareName", "target.bin", true},
        {"Backslashes", QUORVEL_POSIX_OR_WINDOWS(std::string(), backslashed), false},
    };
    const auto bytes = Pattern(5000, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.path.empty()) continue;  // no such spelling on this system
        const std::string real = row.path == "target.bin" ? dir.Path("target.bin") : dir.Path("sub/target.bin");
        WriteAll(real, Pattern(10));
        std::unique_ptr<test::WorkIn> cwd;
        if (row.relative) cwd = std::make_unique<test::WorkIn>(dir, dir.path, std::vector<std::string>{});
        g_log.clear();
        IoResult result;
        ASSERT_EQ(WriteFileSafely(row.path, bytes, &result, LoggingOps()), 1) << result.Reason();
        cwd.reset();
        EXPECT_EQ(ReadAll(real), bytes);
        const bool bare = row.path == "target.bin";
        EXPECT_EQ(ListDir(real.substr(0, real.rfind('/'))), bare ? (Names{"sub", "target.bin"}) : Names{"target.bin"});

        std::vector<std::string> order;
        for (const Call& c : g_log) order.push_back(c.verb);
        const bool unnamed = !g_log.empty() && g_log.front().name.empty();
        const std::vector<std::string> expected =
            unnamed
                ? std::vector<std::string>{"create_temp", "write",   "flush", "name_temp",
                                           "close",       "replace", "close", "sync_folder"}
                : std::vector<std::string>{"create_temp", "write", "flush", "close", "replace", "close", "sync_folder"};
        EXPECT_EQ(order, expected);
        const std::string temp = unnamed ? g_log[3].name : g_log[0].name;
        EXPECT_EQ(temp.rfind(".quorvel-", 0), 0u) << temp;
        EXPECT_EQ(temp.find_first_of("/\\"), std::string::npos) << temp;
        const Call& replace =
            *std::find_if(g_log.begin(), g_log.end(), [](const Call& c) { return c.verb == "replace"; });
        EXPECT_EQ(replace.name, temp + " -> target.bin");
    }
}

// Names taken by other saves of the same target are passed over; every name
// tried is a hidden one of that target, and none is tried twice.
int g_taken = 0;
std::vector<std::string> g_names;
int CreateNamedClashesThrice(const SaveTarget& t, const char* name, Handle* file, Handle* lock) {
    if (name == nullptr) return kUnsupported;  // as where the file system has no unnamed files
    g_names.push_back(name);
    if (g_taken++ < 3) return kNameTaken;
    return Real().create_temp(t, name, file, lock);
}
int NameClashesThrice(const SaveTarget& t, Handle file, const char* name) {
    g_names.push_back(name);
    if (g_taken++ < 3) return kNameTaken;
    return Real().name_temp(t, file, name);
}

TEST(WriteFileSafely, TempNameClashTriesAnotherNameOfTheTarget) {
    struct Row {
        const char* name;
        bool unnamed;  // the clashes come when the unnamed file is named
    };
    for (const Row& row : {Row{"NamedFromTheStart", false}, Row{"NamedWhenWritten", true}}) {
        SCOPED_TRACE(row.name);
        FileOps ops = SystemFileOps();
        if (row.unnamed) {
            ops.name_temp = NameClashesThrice;
        } else {
            ops.create_temp = CreateNamedClashesThrice;
        }
        TempDir dir;
        const std::string path = dir.Path("target.bin");
        WriteAll(path, Pattern(10));
        g_taken = 0;
        g_names.clear();
        const auto bytes = Pattern(5000, 3);
        IoResult result;
        const int ok = WriteFileSafely(path, bytes, &result, ops);
        if (row.unnamed && g_names.empty()) {
            EXPECT_EQ(ok, 1);  // a file system whose new files are named from the start
            continue;
        }
        ASSERT_EQ(ok, 1) << result.Reason();
        EXPECT_EQ(ReadAll(path), bytes);
        ASSERT_EQ(g_names.size(), 4u);
        EXPECT_EQ(std::set<std::string>(g_names.begin(), g_names.end()).size(), 4u);
        for (const std::string& name : g_names) EXPECT_EQ(name.rfind(".quorvel-", 0), 0u) << name;
        EXPECT_EQ(ListDir(dir.path), Names{"target.bin"});
    }
}

// Every name of a target taken by live saves: refused with the reason, and
// the old file kept.
TEST(WriteFileSafely, EveryTempNameTakenFails) {
    FileOps ops = SystemFileOps();
    ops.create_temp = [](const SaveTarget&, const char* name, Handle*, Handle*) {
        return name == nullptr ? kUnsupported : kNameTaken;
    };
    TempDir dir;
    const std::string path = dir.Path("target.bin");
    WriteAll(path, Pattern(10));
    IoResult result;
    EXPECT_EQ(WriteFileSafely(path, Pattern(100), &result, ops), 0);
    EXPECT_EQ(result.Reason(), SystemErrorText(kNameTaken));
    EXPECT_EQ(ReadAll(path), Pattern(10));
}

// A target that another program holds open without letting it be deleted
// cannot be moved over: the save fails with the system's reason, and the old
// file and the folder are as they were.
TEST(WriteFileSafely, WindowsTargetHeldOpenByAnotherProgramFailsAndIsKept) {
    QUORVEL_WINDOWS_ONLY("on POSIX an open file does not stop a rename");
    TempDir dir;
    const std::string path = dir.Path("radio.bin");
    const auto old = Pattern(1000, 4);
    WriteAll(path, old);
    auto held = std::make_unique<test::HeldOpen>(path);
    ASSERT_TRUE(held->ok());
    IoResult result;
    const int ok = WriteFileSafely(path, Pattern(32768, 5), &result);
    held.reset();
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(result.error == test::kSharingViolation || result.error == test::kAccessDenied) << result.error;
    EXPECT_EQ(result.Reason(), test::SystemText(result.error));
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(ListDir(dir.path), Names{"radio.bin"});
}

// ---- permissions ---------------------------------------------------------------

TEST(WriteFileSafely, NewFileModeFollowsTheUmask) {
    QUORVEL_LINUX_ONLY("permission bits and the umask; a new file on Windows takes the folder's inherited ACL");
    for (const std::uint32_t mask : {022u, 077u, 0u}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TempDir dir;
        const std::string path = dir.Path("new.bin");
        UmaskScope scope(mask);
        ASSERT_EQ(WriteFileSafely(path, Pattern(10)), 1);
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
}

TEST(WriteFileSafely, ExistingFileKeepsItsPermissionBits) {
    QUORVEL_LINUX_ONLY("chmod bits; the read-only attribute is kept by refusing the save (SaveBoundaries)");
    UmaskScope scope(022);
    for (const std::uint32_t mode : {0640u, 0600u, 0664u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TempDir dir;
        const std::string path = dir.Path("image.bin");
        WriteAll(path, Pattern(40000));
        ASSERT_TRUE(test::SetMode(path, mode));
        const auto bytes = Pattern(32768, 9);
        ASSERT_EQ(WriteFileSafely(path, bytes), 1);
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadAll(path), bytes);
    }
}

// Root ignores permission bits, so as root the save runs in a child process
// that has given up root for the unprivileged user "nobody" (uid 65534).
TEST(WriteFileSafely, ReadOnlyDirectoryFailsAndKeepsTheFile) {
    QUORVEL_LINUX_ONLY("a folder's read-only attribute does not stop files being made in it on Windows");
    TempDir dir;
    const std::string path = dir.Path("image.bin");
    const auto old = Pattern(32768);
    WriteAll(path, old);
    ASSERT_TRUE(test::SetMode(dir.path, 0555));

    int error = 0;
    if (!test::IsRoot()) {
        IoResult result;
        EXPECT_EQ(WriteFileSafely(path, Pattern(100, 1), &result), 0);
        EXPECT_FALSE(result.Reason().empty());
        error = result.error;
    } else {
        static std::string g_path;
        g_path = path;
        error = test::InChild(
            [](void*) {
                IoResult result;
                const int ok = WriteFileSafely(g_path, Pattern(100, 1), &result);
                return ok ? 201 : (result.error > 0 && result.error < 200 ? result.error : 202);
            },
            nullptr, 10, test::kNobody, test::kNobody);
        ASSERT_NE(error, 255) << "could not switch to the user nobody";
        EXPECT_NE(error, 201) << "the save succeeded in a read-only directory";
    }
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(ListDir(dir.path), Names{"image.bin"});
}

// ---- symbolic links ------------------------------------------------------------

using test::LinkText;

TEST(WriteFileSafely, SymlinkIsFollowedAndStays) {
    QUORVEL_LINUX_ONLY("symbolic links need a privilege on Windows, and a save there replaces one (file_io_win32.cpp)");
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
        ASSERT_TRUE(test::MakeDir(scratch.Path("sub")));
        if (row.real_exists) WriteAll(scratch.Path(row.real), old);
        std::vector<std::string> targets;
        for (const Link& link : row.links) {
            const std::string to = link.points_to[0] == '@' ? scratch.path + link.points_to.substr(1) : link.points_to;
            ASSERT_TRUE(test::MakeSymlink(to, scratch.Path(link.name)));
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
    ASSERT_TRUE(test::MakeDir(dir.Path("sub")));
    // A link that reaches itself, where the tests can make links at all.
    const bool looped = test::MakeSymlink("loop.bin", dir.Path("loop.bin"));
    ASSERT_EQ(looped, !test::kOnWindows);
    const Names made = looped ? Names{"file.bin", "loop.bin", "sub"} : Names{"file.bin", "sub"};
    struct Row {
        const char* name;
        std::string path;
        int error;
    };
    const Row rows[] = {
        {"EmptyName", "", test::kPathNotFound},
        {"MissingDirectory", dir.Path("no-such-dir/image.bin"), test::kPathNotFound},
        {"TargetIsADirectory", dir.Path("sub"), EISDIR},
        {"TrailingSlash", dir.Path("new/"), test::kPathNotFound},
        {"TrailingBackslash", dir.Path("new\\"), QUORVEL_POSIX_OR_WINDOWS(test::kNoSuchCase, test::kPathNotFound)},
        {"ThroughARegularFile", dir.Path("file.bin/image.bin"), QUORVEL_POSIX_OR_WINDOWS(ENOTDIR, test::kPathNotFound)},
        {"SymlinkLoop", dir.Path("loop.bin"), QUORVEL_POSIX_OR_WINDOWS(ELOOP, test::kNoSuchCase)},
        {"NotARegularFile", test::kNullDevice, ENOTSUP},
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

int ReadOneByte(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    return Real().read(h, buf, std::min<std::size_t>(len, 1), got, first_of_pipe);
}
int ReadThenFail(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    if (g_calls++ == 0) return Real().read(h, buf, std::min<std::size_t>(len, 10), got, first_of_pipe);
    return test::kIoError;
}

TEST(ReadFilePrefix, TakesAtMostMaxBytes) {
    constexpr std::size_t kMax = 64;
    FileOps trickle = SystemFileOps();
    // Short reads must be continued, not taken as the end.
    trickle.read = ReadOneByte;
    struct Row {
        std::size_t size, bytes;
        bool longer;
    };
    for (const Row row : {Row{0, 0, false}, Row{10, 10, false}, Row{63, 63, false}, Row{64, 64, false},
                          Row{65, 64, true}, Row{100000, 64, true}}) {
        for (const FileOps* ops : {&SystemFileOps(), static_cast<const FileOps*>(&trickle)}) {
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

int g_reads = 0;
int CountedRead(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    ++g_reads;
    return Real().read(h, buf, len, got, first_of_pipe);
}

// An image of exactly its size is read in one call: a regular file says its
// size, so no probe for a longer file is needed. Any other size, or a file
// that says it is longer, takes the probe.
TEST(ReadFilePrefix, ARegularFileOfExactlyMaxBytesIsOneRead) {
    constexpr std::size_t kMax = 64;
    FileOps counted = SystemFileOps();
    counted.read = CountedRead;
    const struct {
        std::size_t size;
        int reads;
        bool longer;
    } rows[] = {{0, 1, false}, {63, 2, false}, {64, 1, false}, {65, 2, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        TempDir dir;
        WriteAll(dir.Path("image.bin"), Pattern(row.size, 3));
        std::uint8_t buf[kMax];
        IoResult result;
        g_reads = 0;
        ASSERT_EQ(ReadFilePrefix(dir.Path("image.bin"), buf, kMax, &result, counted), 1);
        EXPECT_EQ(g_reads, row.reads);
        EXPECT_EQ(result.longer, row.longer);
    }
}

// ---- ReadWholeInput ------------------------------------------------------------

int OpenWithoutSize(const char* path, bool pipes_too, Handle* h, FileFacts* facts) {
    const int code = Real().open_input(path, pipes_too, h, facts);
    facts->size = -1;  // as a pipe is: the room grows with what comes
    return code;
}
int OpenSayingSmaller(const char* path, bool pipes_too, Handle* h, FileFacts* facts) {
    const int code = Real().open_input(path, pipes_too, h, facts);
    if (facts->size > 0) facts->size /= 3;  // a file that grew after it was looked at
    return code;
}
int ReadOddPieces(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    return Real().read(h, buf, std::min<std::size_t>(len, 777), got, first_of_pipe);
}

// Every byte up to the cap, whatever the input says of its size and however
// little each read gives; one byte past the cap is too much.
TEST(ReadWholeInput, TakesEveryByteUpToItsCap) {
    constexpr std::size_t kCap = 10000;
    FileOps no_size = SystemFileOps();
    no_size.open_input = OpenWithoutSize;
    FileOps smaller = SystemFileOps();
    smaller.open_input = OpenSayingSmaller;
    FileOps pieces = no_size;
    pieces.read = ReadOddPieces;
    const std::pair<const char*, const FileOps*> kinds[] = {
        {"size known", &SystemFileOps()}, {"no size", &no_size}, {"says smaller", &smaller}, {"777 a read", &pieces}};
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{4097}, std::size_t{8193}, kCap, kCap + 1, 3 * kCap}) {
        for (const auto& [name, ops] : kinds) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + name);
            TempDir dir;
            const std::vector<std::uint8_t> bytes = Pattern(size, 7);
            WriteAll(dir.Path("plan.txt"), bytes);
            std::string text = "old";
            IoResult r;
            const int ok = ReadWholeInput(dir.Path("plan.txt"), kCap, "a plan", text, &r, *ops);
            if (size <= kCap) {
                ASSERT_EQ(ok, 1) << r.Reason();
                EXPECT_EQ(r.bytes, size);
                EXPECT_TRUE(text == std::string(bytes.begin(), bytes.end()));
            } else {
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(r.error, EFBIG);
                EXPECT_LE(text.size(), kCap);
            }
        }
    }
}

TEST(ReadFilePrefix, FailuresGiveTheReason) {
    TempDir dir;
    WriteAll(dir.Path("code.bin"), Pattern(100));
    FileOps failing = SystemFileOps();
    failing.read = ReadThenFail;
    struct Row {
        const char* name;
        std::string path;
        const FileOps* ops;
        int error;
        std::string reason;
    };
    // The system's text on Windows; a folder is refused by the file layer itself.
    const Row rows[] = {
        {"Missing", dir.Path("missing.bin"), &SystemFileOps(), test::kFileNotFound,
         test::SystemText(test::kFileNotFound)},
        {"Directory", dir.path, &SystemFileOps(), EISDIR, std::strerror(EISDIR)},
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

// A read interrupted by a signal before any data came must be made again, not
// taken as an error (the handler is installed without SA_RESTART).
TEST(SystemFileOps, ReadIsRetriedAfterASignal) {
    QUORVEL_LINUX_ONLY("signals interrupting a read");
    test::SignalledPipe pipe;
    char c = 0;
    std::size_t n = 0;
    const int error = SystemFileOps().read(pipe.read_end, &c, 1, &n, false);
    pipe.Finish();
    EXPECT_TRUE(pipe.wrote());
    EXPECT_TRUE(pipe.signalled());
    ASSERT_EQ(error, 0) << test::SystemText(error);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(c, 'x');
}

}  // namespace
}  // namespace quorvel
