// SPDX-License-Identifier: MIT
// Every file call of a save failing in turn: afterwards the target holds
// exactly the old bytes or exactly the new ones, no temporary file is left,
// and the failure is reported.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "fault_injection.hpp"
#include "files/image_file.hpp"
#include "files/report.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

struct Writer {
    const char* name;
    std::function<int(const std::string& path, int& modified, IoResult* result, const FileOps& ops)> write;
    std::vector<std::uint8_t> bytes;  // what a successful write leaves
};

std::vector<Writer> Writers() {
    static EpromImage image = [] {
        EpromImage im;
        const auto pattern = test::Pattern(kImageSize, 3);
        std::copy(pattern.begin(), pattern.end(), im.begin());
        return im;
    }();
    const std::string report = ConfigReportText(image, "radio.bin");
    return {
        {"SaveImageFile",
         [](const std::string& path, int& modified, IoResult* r, const FileOps& ops) {
             return SaveImageFile(path, image, modified, r, ops);
         },
         std::vector<std::uint8_t>(image.begin(), image.end())},
        {"WriteConfigReport",
         [](const std::string& path, int& modified, IoResult* r, const FileOps& ops) {
             const int ok = WriteConfigReport(path, image, "radio.bin", r, ops);
             if (ok) modified = 0;  // a report has no flag; the check below is the same for both
             return ok;
         },
         std::vector<std::uint8_t>(report.begin(), report.end())},
    };
}

TEST(FaultInjection, EveryFailingCallLeavesOldOrNewAndNoTempFile) {
    const int errors[] = {EIO, ENOSPC, EDQUOT, EACCES, EROFS};
    int tried = 0;
    std::map<std::string, int> by_call, by_error;  // failures tried, by the call that failed and by its error
    for (const Writer& w : Writers()) {
        for (int error : errors) {
            for (bool persistent : {false, true}) {
                for (int n = 1;; ++n) {
                    test::TempDir dir;
                    const std::string path = dir.Path("target");
                    const auto old = test::Pattern(5000, 9);
                    test::WriteAll(path, old);
                    int modified = 1;
                    IoResult result;
                    const FileOps& ops = test::FaultyFileOps({n, error, persistent});
                    const int ok = w.write(path, modified, &result, ops);
                    const bool faulted = test::FaultHappened();
                    const std::string where = std::string(w.name) + " error " + std::to_string(error) +
                                              (persistent ? " from" : " at") + " call " + std::to_string(n);
                    EXPECT_EQ(test::ListDir(dir.path), std::vector<std::string>{"target"}) << where;
                    if (ok) {
                        EXPECT_EQ(test::ReadAll(path), w.bytes) << where;
                        EXPECT_EQ(modified, 0) << where;
                    } else {
                        // Old bytes, or new ones not yet safe (a failed directory sync).
                        const auto now = test::ReadAll(path);
                        EXPECT_TRUE(now == old || now == w.bytes) << where;
                        EXPECT_EQ(modified, 1) << where;
                        EXPECT_EQ(result.error, error) << where;
                        EXPECT_FALSE(result.Reason().empty()) << where;
                    }
                    if (!faulted) {
                        EXPECT_EQ(ok, 1) << where;
                        break;
                    }
                    ++tried;
                    ++by_call[std::string(w.name) + " " + test::FailedCall()];
                    ++by_error[strerrorname_np(error)];
                    ASSERT_LT(n, 50) << where;
                }
            }
        }
    }
    std::printf("injected failures tried: %d, each with nothing lost\n  by the call that failed:", tried);
    for (const auto& [call, count] : by_call) std::printf(" %s %d;", call.c_str(), count);
    std::printf("\n  by error (each once and from then on):");
    for (const auto& [error, count] : by_error) std::printf(" %s %d;", error.c_str(), count);
    std::printf("\n");
    EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The target's folder vanishes in the middle of a save (another program
// removes it): the save must fail with the reason, not report success.
std::string g_vanishing_dir;
int SyncThenRemoveTheFolder(int fd) {
    const int rc = PosixFileOps().fsync(fd);
    for (const std::string& name : test::ListDir(g_vanishing_dir)) ::unlink((g_vanishing_dir + "/" + name).c_str());
    ::rmdir(g_vanishing_dir.c_str());
    return rc;
}

TEST(FaultInjection, FolderRemovedDuringTheSaveIsAFailure) {
    test::TempDir dir;
    g_vanishing_dir = dir.Path("images");
    ASSERT_EQ(::mkdir(g_vanishing_dir.c_str(), 0755), 0);
    const std::string path = g_vanishing_dir + "/radio.bin";
    test::WriteAll(path, test::Pattern(kImageSize, 1));
    FileOps ops = PosixFileOps();
    ops.fsync = SyncThenRemoveTheFolder;
    EpromImage image{};
    int modified = 1;
    IoResult result;
    EXPECT_EQ(SaveImageFile(path, image, modified, &result, ops), 0);
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_EQ(modified, 1);
    EXPECT_FALSE(test::Exists(g_vanishing_dir));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A FIFO's flags cannot be read when it is to be made blocking: its reads
// must still give every byte, and -1 must not be set as its flags (that would
// switch on O_APPEND, O_ASYNC, O_DIRECT and O_NOATIME).
int g_flags_set = 0;
int FlagsUnreadable(int fd, int cmd, int arg) {
    if (cmd == F_GETFL) {
        errno = EIO;
        return -1;
    }
    if (cmd == F_SETFL) ++g_flags_set;
    return PosixFileOps().fcntl(fd, cmd, arg);
}

TEST(FaultInjection, FifoWhoseFlagsCannotBeReadIsStillReadWhole) {
    test::TempDir dir;
    const std::string path = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const std::string sent = "MODEM=a.bin\nTUNEUP=b.bin\n";
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);  // waits for the reader
        if (fd < 0) return;
        for (std::size_t done = 0; done < sent.size();) {
            const ssize_t n = ::write(fd, sent.data() + done, sent.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    FileOps ops = PosixFileOps();
    ops.fcntl = FlagsUnreadable;
    g_flags_set = 0;
    std::string text;
    IoResult result;
    const int ok = ReadWholeInput(path, 1000, "a plan", text, &result, ops);
    writer.join();
    EXPECT_EQ(ok, 1) << result.Reason();
    EXPECT_EQ(text, sent);
    EXPECT_EQ(g_flags_set, 0);
}

}  // namespace
}  // namespace quorvel
