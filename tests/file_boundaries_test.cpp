// SPDX-License-Identifier: MIT
// The file layer at its boundaries, on real files: what an input may be and
// how much of it is read, and what a save may replace. After every row the
// files involved are as they were (or hold exactly the new bytes) and no
// stray file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "file_test_support.hpp"
#include "files/config_file.hpp"
#include "files/file_io.hpp"
#include "files/image_file.hpp"
#include "files/temp_name.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ListDir;
using test::Pattern;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- inputs ----------------------------------------------------------------------

// One read of path by one of the readers, and what came of it.
struct Read {
    std::string path;
    InputKinds kinds;
    std::string reader;  // "ReadFilePrefix", "ReadWholeInput" or "ReadConfigFile"
    IoResult r;
    std::string text;
    int ok = 0;
};
int ReadBy(Read& c) {
    if (c.reader == "ReadFilePrefix") {
        Bytes buf(8192);
        c.ok = ReadFilePrefix(c.path, buf.data(), buf.size(), &c.r, SystemFileOps(), c.kinds);
        c.text.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(c.r.bytes));
    } else if (c.reader == "ReadWholeInput") {
        c.ok = ReadWholeInput(c.path, 1 << 20, "a plan", c.text, &c.r, SystemFileOps(), c.kinds);
    } else {
        CodePaths paths;
        c.ok = ReadConfigFile(c.path, paths, &c.r, SystemFileOps(), c.kinds);
    }
    return c.ok;
}

// Every kind of thing a name can reach, read as each kind of input. Each read
// runs in a thread of its own, and its hanging is the failure.
TEST(InputBoundaries, OnlyFilesAndFedPipesAreReadAndNothingHangs) {
    enum Kind { kRegular, kFifoNoWriter, kFifoFed, kCharDevice, kDirectory, kSocket, kBlockLike };
    // On Windows only disk files are opened by name: a named pipe, fed or
    // not, is refused whatever kinds allow (standard input may be a pipe).
    struct Expected {
        bool read;           // true: read, giving the file's bytes
        const char* reason;  // else: a part of the reason
    };
    constexpr Expected kNotThere{false, nullptr};  // no such case on this system
    struct Row {
        const char* name;
        Kind kind;
        InputKinds kinds;
        Expected posix, windows;
    };
    const Row rows[] = {
        {"RegularFile", kRegular, InputKinds::kFilesAndPipes, {true, ""}, {true, ""}},
        {"RegularFileFilesOnly", kRegular, InputKinds::kFilesOnly, {true, ""}, {true, ""}},
        {"FifoWithoutWriter", kFifoNoWriter, InputKinds::kFilesAndPipes, {false, "nobody is writing to"}, kNotThere},
        {"FifoWithWriter",
         kFifoFed,
         InputKinds::kFilesAndPipes,
         {true, ""},
         {false, "it is a FIFO (named pipe), not a regular file"}},
        {"FifoWithWriterFilesOnly",
         kFifoFed,
         InputKinds::kFilesOnly,
         {false, "a FIFO (named pipe), not a regular file"},
         {false, "it is a FIFO (named pipe), not a regular file"}},
        {"DevZero",
         kCharDevice,
         InputKinds::kFilesAndPipes,
         {false, "a character device, not a regular file"},
         kNotThere},
        {"Directory", kDirectory, InputKinds::kFilesAndPipes, {false, "Is a directory"}, {false, "Is a directory"}},
        {"Socket", kSocket, InputKinds::kFilesAndPipes, {false, "a socket, not a regular file"}, kNotThere},
        {"DevNullIsADeviceToo",
         kBlockLike,
         InputKinds::kFilesAndPipes,
         {false, "a character device"},
         {false, "it is a character device, not a regular file"}},
    };
    const Bytes content = Pattern(5000, 4);
    for (const Row& row : rows) {
        const Expected& want = QUORVEL_POSIX_OR_WINDOWS(row.posix, row.windows);
        if (!want.read && want.reason == nullptr) continue;
        for (const char* reader : {"ReadFilePrefix", "ReadWholeInput", "ReadConfigFile"}) {
            SCOPED_TRACE(std::string(row.name) + " by " + reader);
            TempDir dir;
            std::string path = dir.Path("input");
            std::unique_ptr<test::PipeByName> fifo;
            std::unique_ptr<test::BoundSocket> sock;
            switch (row.kind) {
                case kRegular: WriteAll(path, content); break;
                case kFifoNoWriter: ASSERT_TRUE(test::MakeFifo(path)); break;
                case kFifoFed:
                    fifo = std::make_unique<test::PipeByName>(path, content);
                    ASSERT_TRUE(fifo->ok());
                    path = fifo->name;
                    break;
                case kCharDevice: path = "/dev/zero"; break;
                case kDirectory: ASSERT_TRUE(test::MakeDir(path)); break;
                case kSocket:
                    sock = std::make_unique<test::BoundSocket>(path);
                    ASSERT_TRUE(sock->ok());
                    break;
                case kBlockLike: path = test::kNullDevice; break;
            }
            // A hang is the failure (the hung thread keeps its own copy).
            Read call{path, row.kinds, reader, {}, {}, 0};
            auto copy = std::make_shared<Read>(call);
            ASSERT_TRUE(test::EndsWithin([copy] { ReadBy(*copy); }, 5)) << "the read hung";
            call = *copy;
            EXPECT_EQ(call.ok, want.read ? 1 : 0) << call.r.Reason();
            if (want.read) {
                if (call.reader != "ReadConfigFile") {
                    EXPECT_EQ(call.text, std::string(content.begin(), content.end()));
                }
                EXPECT_TRUE(call.r.id.known);
            } else {
                EXPECT_TRUE(Contains(call.r.Reason(), want.reason)) << call.r.Reason();
            }
            fifo.reset();
            if (row.kind == kRegular) {
                EXPECT_EQ(ReadAll(path), content);
            }
            // Devices, and a Windows pipe, are no file in the folder.
            const bool made_here = path.rfind(dir.path, 0) == 0;
            EXPECT_EQ(ListDir(dir.path), made_here ? Names{"input"} : Names{});
        }
    }
}

// Caps: a whole input is refused beyond its cap, a regular file by its size
// before it is read (a sparse 4 GB file must not be read at all); the
// configuration reader takes at most its cap while it looks for its entries.
TEST(InputBoundaries, ReadsStopAtTheirCap) {
    constexpr std::size_t kCap = 1 << 20;
    struct Row {
        const char* name;
        std::int64_t size;  // a sparse file of this many zero bytes...
        std::string start;  // ...that begins with these
        bool whole_ok, config_ok;
    };
    const Row rows[] = {
        {"AtTheCap", static_cast<std::int64_t>(kCap), "", true, true},
        {"OneByteOver", static_cast<std::int64_t>(kCap) + 1, "", false, false},
        {"FourGigabytes", std::int64_t{4} << 30, "", false, false},
        {"EntriesFirstInABigFile", std::int64_t{4} << 30, "MODEM=m\nTUNEUP=t\n", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.Path("big");
        WriteAll(path, row.start);
        ASSERT_TRUE(test::ExtendFile(path, row.size));
        std::string text;
        IoResult r;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadWholeInput(path, kCap, "a plan", text, &r), row.whole_ok ? 1 : 0);
        if (!row.whole_ok) {
            EXPECT_EQ(r.error, EFBIG);
            EXPECT_EQ(r.Reason(), "more than 1048576 bytes, the most a plan may hold");
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "it was read";
        }
        CodePaths paths{"old-modem", "old-tuneup"};
        IoResult cr;
        EXPECT_EQ(ReadConfigFile(path, paths, &cr), row.config_ok ? 1 : 0) << cr.Reason();
        if (row.config_ok) {
            EXPECT_EQ(paths.modem, row.start.empty() ? "old-modem" : "m");
        } else {
            EXPECT_TRUE(Contains(cr.Reason(), "more than 1048576 bytes, the most a configuration file may hold"))
                << cr.Reason();
            EXPECT_EQ(paths.modem, "old-modem");
        }
        EXPECT_EQ(ListDir(dir.path), Names{"big"});
    }
}

int g_reads = 0;
// The first read gives some bytes, every later one fails with an I/O error.
int ReadThenEio(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    if (g_reads++ == 0) return SystemFileOps().read(h, buf, std::min<std::size_t>(len, 9), got, first_of_pipe);
    return test::kIoError;
}

// A read that fails is a failure with its reason, never the end of a shorter
// file: no reader returns what it got before the error.
TEST(InputBoundaries, AReadErrorIsNeverAnEndOfFile) {
    TempDir dir;
    const std::string path = dir.Path("input");
    WriteAll(path, "MODEM=modem.bin\nTUNEUP=tuneup.bin\n" + std::string(9000, 'x'));
    FileOps ops = SystemFileOps();
    ops.read = ReadThenEio;

    g_reads = 0;
    std::string text;
    IoResult r;
    EXPECT_EQ(ReadWholeInput(path, 1 << 20, "a plan", text, &r, ops), 0);
    EXPECT_EQ(r.Reason(), test::SystemText(test::kIoError));

    g_reads = 0;
    std::uint8_t buf[8192];
    EXPECT_EQ(ReadFilePrefix(path, buf, sizeof buf, &r, ops), 0);
    EXPECT_EQ(r.error, test::kIoError);

    g_reads = 0;
    EpromImage image;
    image.fill(0x5A);
    EXPECT_EQ(ReadImageFile(path, image, &r, ops), 0);
    EXPECT_EQ(image[0], 0x5A) << "a failed read changed the image";

    g_reads = 0;
    CodePaths paths{"old-modem", "old-tuneup"};
    EXPECT_EQ(ReadConfigFile(path, paths, &r, ops), 0);
    EXPECT_EQ(r.error, test::kIoError);
    EXPECT_EQ(paths.modem, "old-modem") << "the entry read before the error was used";
    EXPECT_EQ(paths.tuneup, "old-tuneup");
}

// ---- saves -----------------------------------------------------------------------

// A save never replaces one of the command's inputs, whatever name reaches it
// (on Windows also a name in other letter case, with \ for /, or relative).
TEST(SaveBoundaries, AnInputIsNeverReplaced) {
    enum Spelling { kInScratch, kRelative, kBackslashed };
    struct Row {
        const char* name;
        std::string target;  // in the scratch folder, spelt as spelling says
        Spelling spelling;
        bool refused;
        bool posix, windows;  // where the case exists
    };
    const Row rows[] = {
        {"SameName", "plan.txt", kInScratch, true, true, true},
        {"ThroughASymlink", "alias.txt", kInScratch, true, true, false},
        {"ThroughAHardLink", "hard.txt", kInScratch, true, true, true},
        {"ThroughDotDot", "sub/../plan.txt", kInScratch, true, true, true},
        {"OtherLetterCase", "PLAN.TXT", kInScratch, true, false, true},
        {"Backslashes", "plan.txt", kBackslashed, true, false, true},
        {"Relative", "plan.txt", kRelative, true, false, true},
        {"RelativeDotDotWithBackslashes", "sub\\..\\Plan.Txt", kRelative, true, false, true},
        {"TrailingDot", "plan.txt.", kInScratch, true, false, true},  // Windows drops it
        {"AnotherFileWithTheSameBytes", "copy.txt", kInScratch, false, true, true},
        {"ANewFile", "new.bin", kInScratch, false, true, true},
    };
    const Bytes plan = Pattern(300, 1), bytes = Pattern(32768, 2);
    for (const Row& row : rows) {
        if (!QUORVEL_POSIX_OR_WINDOWS(row.posix, row.windows)) continue;
        SCOPED_TRACE(row.name);
        TempDir dir;
        WriteAll(dir.Path("plan.txt"), plan);
        WriteAll(dir.Path("copy.txt"), plan);
        Names expected{"copy.txt", "hard.txt", "plan.txt", "sub"};
        ASSERT_TRUE(test::MakeHardLink(dir.Path("plan.txt"), dir.Path("hard.txt")));
        // Where ThroughASymlink is a case: making a link takes a privilege on Windows.
        if (!test::kOnWindows) {
            ASSERT_TRUE(test::MakeSymlink("plan.txt", dir.Path("alias.txt")));
            expected.push_back("alias.txt");
        }
        ASSERT_TRUE(test::MakeDir(dir.Path("sub")));
        std::string text;
        IoResult read;
        ASSERT_EQ(ReadWholeInput(dir.Path("plan.txt"), 1 << 20, "a plan", text, &read), 1);
        const Inputs inputs{{"plan", "plan.txt", read.id}};
        std::string target = row.spelling == kRelative ? row.target : dir.Path(row.target);
        std::unique_ptr<test::WorkIn> cwd;
        if (row.spelling == kRelative) cwd = std::make_unique<test::WorkIn>(dir, dir.path, std::vector<std::string>{});
        if (row.spelling == kBackslashed) std::replace(target.begin(), target.end(), '/', '\\');
        IoResult r;
        EXPECT_EQ(WriteFileSafely(target, bytes, &r, SystemFileOps(), inputs), row.refused ? 0 : 1);
        cwd.reset();
        EXPECT_EQ(ReadAll(dir.Path("plan.txt")), plan);
        if (row.refused) {
            EXPECT_EQ(r.Reason(), "it is the same file as the plan 'plan.txt'; nothing was written");
        } else {
            EXPECT_EQ(ReadAll(dir.Path(row.target)), bytes);
        }
        if (row.target == "new.bin") expected.push_back("new.bin");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListDir(dir.path), expected);
    }
}

// In a sticky world-writable folder a symbolic link is followed only when it
// belongs to the user saving or to the folder's owner, as the kernel's
// protected-symlinks rule has it; elsewhere every link is followed.
TEST(SaveBoundaries, PlantedSymlinksAreNotFollowed) {
    QUORVEL_LINUX_ONLY("the protected-symlinks rule of sticky shared folders, and other users");
    if (!test::IsRoot()) GTEST_SKIP() << "giving a link or a folder to another user needs root";
    struct Row {
        const char* name;
        std::uint32_t folder_mode;
        std::uint32_t folder_owner, link_owner;
        bool followed;
    };
    const Row rows[] = {
        {"AnotherUsersLinkInAStickyFolder", 01777, 0, test::kNobody, false},
        {"OurLinkInAStickyFolder", 01777, 0, 0, true},
        {"TheFolderOwnersLink", 01777, test::kNobody, test::kNobody, true},
        {"AnotherUsersLinkInAPlainSharedFolder", 0777, 0, test::kNobody, true},
        {"AnotherUsersLinkInAStickyPrivateFolder", 01755, 0, test::kNobody, true},
    };
    const Bytes victim = Pattern(100, 3), bytes = Pattern(32768, 4);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string shared = dir.Path("shared"), secret = dir.Path("secret.bin");
        ASSERT_TRUE(test::MakeDir(shared));
        ASSERT_TRUE(test::SetMode(shared, row.folder_mode));
        ASSERT_TRUE(test::SetOwner(shared, row.folder_owner, row.folder_owner));
        WriteAll(secret, victim);
        const std::string link = shared + "/radio.bin";
        ASSERT_TRUE(test::MakeSymlink(secret, link));
        ASSERT_TRUE(test::SetOwner(link, row.link_owner, row.link_owner, /*follow=*/false));
        IoResult r;
        EXPECT_EQ(WriteFileSafely(link, bytes, &r), row.followed ? 1 : 0) << r.Reason();
        EXPECT_EQ(ReadAll(secret), row.followed ? bytes : victim);
        EXPECT_TRUE(test::IsSymlink(link)) << "the link itself was replaced";
        if (!row.followed) {
            EXPECT_TRUE(Contains(r.Reason(), "is a symbolic link in the shared folder")) << r.Reason();
            EXPECT_TRUE(Contains(r.Reason(), "uid 65534")) << r.Reason();
        }
        EXPECT_EQ(ListDir(shared), Names{"radio.bin"});
        EXPECT_EQ(ListDir(dir.path), (Names{"secret.bin", "shared"}));
    }
}

struct SaveAs {
    std::string path;
    Bytes bytes;
    IoResult r;
};
int SaveInChild(void* arg) {
    auto& s = *static_cast<SaveAs*>(arg);
    const int ok = WriteFileSafely(s.path, s.bytes, &s.r);
    // The reason goes back through a file beside the target, for the parent to read.
    WriteAll(s.path + ".reason", s.r.Reason());
    return ok;
}

// What a save keeps of the old file: it does not replace a file its owner made
// read-only (root may), it keeps owner, group and permission bits but never a
// setuid, setgid or sticky bit, and it refuses rather than give another
// user's file a new owner. On Windows, where MoveFileExW would replace a
// read-only file, the read-only attribute is what protects it (there are no
// owners to keep), by any spelling of the name.
TEST(SaveBoundaries, ProtectionsAndOwnersAreKept) {
    if (QUORVEL_POSIX_OR_WINDOWS(!test::IsRoot(), false)) GTEST_SKIP() << "files of another user need root";
    constexpr std::uint32_t kAttribute = 0xFFFFFFFE;  // made read-only the system's way, not by a mode
    constexpr std::uint32_t kAsMade = 0xFFFFFFFF;     // left as it was made
    struct Row {
        const char* name;
        std::uint32_t mode;
        std::uint32_t owner;
        std::uint32_t saver;  // 0: this process saves; else this user, in a child
        bool backslashed;     // the target's path spelt with \ .
        bool replaced;
        std::uint32_t new_mode;
        const char* reason;   // a part of the refusal
        bool posix, windows;  // where the case exists
    };
    const Row rows[] = {
        {"ReadOnlyFileOfItsOwner", 0444, test::kNobody, test::kNobody, false, false, 0444,
         "is write-protected (mode 0444)", true, false},
        {"ReadOnlyFileSavedByRoot", 0444, 0, 0, false, true, 0444, "", true, false},
        {"SetuidBitDropped", 04755, 0, 0, false, true, 0755, "", true, false},
        {"SetgidAndStickyDropped", 03775, 0, 0, false, true, 0775, "", true, false},
        {"RootKeepsAnotherUsersOwnership", 0640, test::kNobody, 0, false, true, 0640, "", true, false},
        {"AnotherUserCannotKeepRootsOwnership", 0666, 0, test::kNobody, false, false, 0666, "belongs to uid 0, gid 0",
         true, false},
        {"ReadOnlyFile", kAttribute, 0, 0, false, false, kAttribute, "", false, true},
        {"ReadOnlyFileByABackslashedPath", kAttribute, 0, 0, true, false, kAttribute, "", false, true},
        {"WritableFile", kAsMade, 0, 0, false, true, kAsMade, "", false, true},
    };
    const Bytes old = Pattern(1000, 5), bytes = Pattern(32768, 6);
    for (const Row& row : rows) {
        if (!QUORVEL_POSIX_OR_WINDOWS(row.posix, row.windows)) continue;
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.Path("radio.bin");
        WriteAll(path, old);
        const bool by_mode = row.mode != kAttribute && row.mode != kAsMade;
        if (row.mode == kAttribute) {
            ASSERT_TRUE(test::SetReadOnly(path, true));
        }
        if (by_mode) {
            ASSERT_TRUE(test::SetMode(dir.path, 0777));
            ASSERT_TRUE(test::SetOwner(path, row.owner, row.owner));
            ASSERT_TRUE(test::SetMode(path, row.mode));
        }
        std::string spelt = path;
        if (row.backslashed) std::replace(spelt.begin(), spelt.end(), '/', '\\');
        SaveAs save{spelt, bytes, {}};
        int ok;
        if (row.saver == 0) {
            ok = SaveInChild(&save);
        } else {
            ok = test::InChild(SaveInChild, &save, 10, row.saver, row.saver);
            ASSERT_NE(ok, 255) << "could not become uid " << row.saver;
        }
        const std::vector<std::uint8_t> why = ReadAll(path + ".reason");
        std::remove((path + ".reason").c_str());
        const std::string reason(why.begin(), why.end());
        EXPECT_EQ(ok, row.replaced ? 1 : 0) << reason;
        EXPECT_EQ(ReadAll(path), row.replaced ? bytes : old);
        const std::uint32_t mode_now = row.replaced ? row.new_mode : row.mode;
        EXPECT_EQ(test::IsReadOnly(path), mode_now == kAttribute || (by_mode && (mode_now & 0222) == 0));
        if (by_mode) {
            EXPECT_EQ(test::ModeOf(path), mode_now);
            EXPECT_EQ(test::OwnerOf(path).uid, row.owner);
            EXPECT_EQ(test::OwnerOf(path).gid, row.owner);
        }
        if (!row.replaced) {
            EXPECT_TRUE(Contains(reason, row.reason)) << reason;
        }
        if (row.mode == kAttribute) {
            EXPECT_EQ(save.r.error, EACCES);
            EXPECT_EQ(reason, "'" + spelt + "' is write-protected (read-only attribute); not replaced");
        }
        EXPECT_EQ(ListDir(dir.path), Names{"radio.bin"});
    }
}

// A hard-linked target is replaced under this name only: the other name
// keeps the old bytes.
TEST(SaveBoundaries, AHardLinkedTargetIsReplacedUnderItsOwnNameOnly) {
    TempDir dir;
    const Bytes old = Pattern(1000, 7), bytes = Pattern(32768, 8);
    WriteAll(dir.Path("radio.bin"), old);
    ASSERT_TRUE(test::MakeHardLink(dir.Path("radio.bin"), dir.Path("spare.bin")));
    ASSERT_EQ(test::LinkCount(dir.Path("radio.bin")), 2u);
    ASSERT_EQ(WriteFileSafely(dir.Path("radio.bin"), bytes), 1);
    EXPECT_EQ(ReadAll(dir.Path("radio.bin")), bytes);
    EXPECT_EQ(ReadAll(dir.Path("spare.bin")), old);
    EXPECT_EQ(test::LinkCount(dir.Path("radio.bin")), 1u);
    EXPECT_EQ(ListDir(dir.path), (Names{"radio.bin", "spare.bin"}));
}

// Where the file system has no unnamed files, the new file is named all along;
// SIGINT, SIGTERM or SIGHUP in the middle of the save removes it before the
// signal ends the process as it would have.
int g_signal = 0;
int CreateNamedOnly(const SaveTarget& t, const char* name, Handle* file, Handle* lock) {
    return name == nullptr ? kUnsupported : SystemFileOps().create_temp(t, name, file, lock);
}
int WriteThenSignal(Handle h, const void* buf, std::size_t len, std::size_t* done) {
    const int code = SystemFileOps().write(h, buf, len / 2, done);
    std::raise(g_signal);
    return code;
}
int SaveUntilSignalled(void* arg) {
    FileOps ops = SystemFileOps();
    ops.create_temp = CreateNamedOnly;
    ops.write = WriteThenSignal;
    WriteFileSafely(*static_cast<std::string*>(arg), Pattern(32768, 9), nullptr, ops);
    return 0;  // not reached: the signal ends the process
}

TEST(SaveBoundaries, ASignalDuringANamedSaveRemovesTheTemporaryFile) {
    QUORVEL_LINUX_ONLY("signals");
    for (int sig : {SIGINT, SIGTERM, test::kHangUpSignal}) {
        SCOPED_TRACE(test::SignalName(sig));
        TempDir dir;
        std::string path = dir.Path("radio.bin");
        const Bytes old = Pattern(500, 1);
        WriteAll(path, old);
        g_signal = sig;
        EXPECT_EQ(test::InChild(SaveUntilSignalled, &path), 128 + sig) << "the signal did not end the save";
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_EQ(ListDir(dir.path), Names{"radio.bin"});
    }
}

// A signal that comes while the temporary file is given its name, or while
// it is put in place, is held until the name is recorded (or forgotten): the
// handler then removes what is still there, and nothing else.
int g_at = 0;  // 1: signal while naming; 2: while replacing
int NameThenSignal(const SaveTarget& t, Handle file, const char* name) {
    if (g_at == 1) std::raise(g_signal);  // held: naming is the next step
    return SystemFileOps().name_temp(t, file, name);
}
int ReplaceThenSignal(const SaveTarget& t, const char* temp) {
    if (g_at == 2) std::raise(g_signal);
    return SystemFileOps().replace(t, temp);
}
int SaveWithSignalAt(void* arg) {
    FileOps ops = SystemFileOps();
    ops.name_temp = NameThenSignal;
    ops.replace = ReplaceThenSignal;
    WriteFileSafely(*static_cast<std::string*>(arg), Pattern(32768, 9), nullptr, ops);
    return 0;
}

TEST(SaveBoundaries, ASignalWhileTheNameIsGivenOrTakenLeavesNoFile) {
    QUORVEL_LINUX_ONLY("signals");
    const Bytes old = Pattern(500, 1), bytes = Pattern(32768, 9);
    for (int at : {1, 2}) {
        for (int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(at == 1 ? "naming, " : "replacing, ") + test::SignalName(sig));
            TempDir dir;
            std::string path = dir.Path("radio.bin");
            WriteAll(path, old);
            g_signal = sig;
            g_at = at;
            const int status = test::InChild(SaveWithSignalAt, &path);
            // Raised inside the verb's own hold when it is the verb that
            // blocks; otherwise taken at once. Either way no file is left.
            EXPECT_TRUE(status == 128 + sig || status == 0) << status;
            const Bytes now = ReadAll(path);
            EXPECT_TRUE(now == old || now == bytes);
            EXPECT_EQ(ListDir(dir.path), Names{"radio.bin"});
        }
    }
}

// A signal the program ignores stays ignored through a save, even one that
// comes while the temporary file has a name; one it handles has its own
// handler back once the save is done.
using SignalHandler = void (*)(int);
void OwnTermHandler(int) {}
// The handler a signal has now: set one, and the old one put back.
SignalHandler HandlerOf(int sig) {
    const SignalHandler now = std::signal(sig, SIG_DFL);
    std::signal(sig, now);
    return now;
}
int WriteRaisingHangUp(Handle h, const void* buf, std::size_t len, std::size_t* done) {
    std::raise(test::kHangUpSignal);
    return SystemFileOps().write(h, buf, len, done);
}
int SaveWithHangUpIgnored(void* arg) {
    std::signal(test::kHangUpSignal, SIG_IGN);
    std::signal(SIGTERM, OwnTermHandler);
    FileOps ops = SystemFileOps();
    ops.create_temp = CreateNamedOnly;  // named, and its handlers set, before the write
    ops.write = WriteRaisingHangUp;
    if (WriteFileSafely(*static_cast<std::string*>(arg), Pattern(32768, 9), nullptr, ops) != 1) return 1;
    if (HandlerOf(test::kHangUpSignal) != SIG_IGN) return 2;
    if (HandlerOf(SIGTERM) != OwnTermHandler) return 3;
    return 0;
}

TEST(SaveBoundaries, AnIgnoredSignalStaysIgnoredThroughASave) {
    QUORVEL_LINUX_ONLY("signals");
    TempDir dir;
    std::string path = dir.Path("radio.bin");
    WriteAll(path, Pattern(500, 1));
    // 1: the save failed (its file taken away); 2: SIGHUP no longer ignored;
    // 3: SIGTERM's own handler not given back.
    EXPECT_EQ(test::InChild(SaveWithHangUpIgnored, &path), 0);
    EXPECT_EQ(ReadAll(path), Pattern(32768, 9));
    EXPECT_EQ(ListDir(dir.path), Names{"radio.bin"});
}

// A save killed where no handler runs leaves its temporary file under a name
// of its target; the next save of that target removes it, and only what can
// be nothing else: a regular file with one link, of this user, none of the
// command's inputs, whose lock no live save holds.
TEST(SaveBoundaries, TheNextSaveRemovesWhatKilledSavesLeft) {
    const std::uint32_t host = detail::HostTagOf(HostName());
    auto of = [host](const std::string& target, int slot) { return detail::TempFileName(host, target, slot); };
    struct Row {
        const char* name;
        std::string file;
        bool removed;
        std::function<void(const std::string& path)> make;  // default: a small file
    };
    std::string input_name = of("radio.bin", 3);
    const Row rows[] = {
        {"LeftoverInTheFirstSlot", of("radio.bin", 0), true, {}},
        {"LeftoverInTheLastSlot", of("radio.bin", detail::kTempSlots - 1), true, {}},
        {"AnotherTargetsLeftover", of("other.bin", 0), false, {}},
        // Windows takes RADIO.BIN for radio.bin; elsewhere they only share their names' slots.
        {"LeftoverOfTheTargetSpeltInCapitals", of("RADIO.BIN", 7), true, {}},
        {"AnotherMachinesName", detail::TempFileName(host ^ 1u, "radio.bin", 1), false, {}},
        {"NotANameASaveGives", of("radio.bin", 2) + ".keep", false, {}},
        {"AnInputOfTheCommand", input_name, false, {}},
        {"AFolder", of("radio.bin", 4), false, [](const std::string& p) { ASSERT_TRUE(test::MakeDir(p)); }},
        {"AFileWithTwoNames", of("radio.bin", 5), false,
         [](const std::string& p) {
             WriteAll(p, "x");
             ASSERT_TRUE(test::MakeHardLink(p, p + ".link"));
         }},
        {"HeldByALiveSave", of("radio.bin", 6), false, [](const std::string& p) { WriteAll(p, "x"); }},
    };
    // A small folder is read whole for the names; a crowded one is asked
    // for each name in turn (on POSIX systems): the same must go either way.
    for (const int others : {0, 300}) {
        SCOPED_TRACE(std::to_string(others) + " other files in the folder");
        TempDir dir;
        for (int i = 0; i < others; ++i)
            WriteAll(dir.Path("another-file-of-the-folder-number-" + std::to_string(i)), "");
        for (const Row& row : rows) {
            if (row.make) {
                row.make(dir.Path(row.file));
            } else {
                WriteAll(dir.Path(row.file), "x");
            }
        }
        const test::HeldLikeALiveSave held(dir.Path(of("radio.bin", 6)));
        std::string text;
        IoResult read;
        ASSERT_EQ(ReadWholeInput(dir.Path(input_name), 100, "a plan", text, &read), 1);
        const Inputs inputs{{"plan", input_name, read.id}};
        ASSERT_EQ(WriteFileSafely(dir.Path("radio.bin"), Pattern(10), nullptr, SystemFileOps(), inputs), 1);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(test::Exists(dir.Path(row.file)), !row.removed);
        }
        EXPECT_EQ(ReadAll(dir.Path("radio.bin")), Pattern(10));
        EXPECT_EQ(ReadAll(dir.Path(input_name)), Bytes{'x'});
    }
}

// The names of a folder that begin with a prefix, where the system lists
// them: all of them and no other, and nothing for a folder without them.
TEST(SaveBoundaries, AFolderListsTheNamesThatBeginWithAPrefix) {
    TempDir dir;
    const std::string prefix = ".quorvel-0000abcd-";
    for (const char* name : {".quorvel-0000abcd-1.tmp", ".quorvel-0000abcd-", ".quorvel-0000abce-1.tmp",
                             "x.quorvel-0000abcd-1.tmp", "radio.bin"}) {
        WriteAll(dir.Path(name), "");
    }
    ASSERT_TRUE(test::MakeDir(dir.Path(".quorvel-0000abcd-folder")));
    SaveTarget t;
    ASSERT_EQ(SystemFileOps().open_target(dir.Path("radio.bin").c_str(), &t), 0);
    std::vector<std::string> names{"left from before"};
    ASSERT_EQ(SystemFileOps().list_names(t, prefix.c_str(), &names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{".quorvel-0000abcd-", ".quorvel-0000abcd-1.tmp", ".quorvel-0000abcd-folder"}));
    ASSERT_EQ(SystemFileOps().list_names(t, ".quorvel-ffff", &names), 0);
    EXPECT_TRUE(names.empty());
    SystemFileOps().close_target(&t);
}

// Another user's file under such a name is never taken for ours.
TEST(SaveBoundaries, AnotherUsersFileUnderALeftoversNameIsKept) {
    QUORVEL_LINUX_ONLY("other users");
    if (!test::IsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const std::string name = detail::TempFileName(detail::HostTagOf(HostName()), "radio.bin", 0);
    WriteAll(dir.Path(name), "x");
    ASSERT_TRUE(test::SetOwner(dir.Path(name), test::kNobody, test::kNobody));
    ASSERT_TRUE(
        test::MakeSymlink("elsewhere", dir.Path(detail::TempFileName(detail::HostTagOf(HostName()), "radio.bin", 1))));
    ASSERT_EQ(WriteFileSafely(dir.Path("radio.bin"), Pattern(10)), 1);
    EXPECT_EQ(ListDir(dir.path).size(), 3u);
    EXPECT_EQ(ReadAll(dir.Path(name)), Bytes{'x'});
}

}  // namespace
}  // namespace quorvel
