// SPDX-License-Identifier: MIT
// Every file call of a save or a read failing in turn: afterwards the target
// holds exactly the old bytes or exactly the new ones, no temporary file is
// left, a read changes nothing it fails to fill, and the failure is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "fault_injection.hpp"
#include "file_test_support.hpp"
#include "files/config_file.hpp"
#include "files/image_file.hpp"
#include "files/report.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

// A save or a read of the file at path. A save writes bytes there and clears
// modified when it succeeds; a read leaves what it got in got, and bytes is
// what a successful read gets from the file (a failed one must leave got as
// it found it, where the reader promises that).
struct Operation {
    const char* name;
    bool saves;
    std::function<int(const std::string& path, int& modified, std::vector<std::uint8_t>& got, IoResult* result,
                      const FileOps& ops)>
        run;
    std::vector<std::uint8_t> bytes;
    bool got_kept_on_failure = false;
};

// The file every case starts from.
const std::vector<std::uint8_t>& OldFile() {
    static const auto old = test::Pattern(5000, 9);
    return old;
}

std::vector<Operation> Operations() {
    static EpromImage image = [] {
        EpromImage im;
        const auto pattern = test::Pattern(kImageSize, 3);
        std::copy(pattern.begin(), pattern.end(), im.begin());
        return im;
    }();
    const std::string report = ConfigReportText(image, "radio.bin");
    std::vector<std::uint8_t> image_read(kImageSize, 0x5A);
    std::copy(OldFile().begin(), OldFile().end(), image_read.begin());
    return {
        {"SaveImageFile", true,
         [](const std::string& path, int& modified, std::vector<std::uint8_t>&, IoResult* r, const FileOps& ops) {
             return SaveImageFile(path, image, modified, r, ops);
         },
         std::vector<std::uint8_t>(image.begin(), image.end())},
        {"WriteConfigReport", true,
         [](const std::string& path, int& modified, std::vector<std::uint8_t>&, IoResult* r, const FileOps& ops) {
             const int ok = WriteConfigReport(path, image, "radio.bin", r, ops);
             if (ok) modified = 0;  // a report has no flag; the check below is the same for both
             return ok;
         },
         std::vector<std::uint8_t>(report.begin(), report.end())},
        {"ReadImageFile", false,
         [](const std::string& path, int&, std::vector<std::uint8_t>& got, IoResult* r, const FileOps& ops) {
             EpromImage into;
             into.fill(0x5A);
             const int ok = ReadImageFile(path, into, r, ops);
             got.assign(into.begin(), into.end());
             return ok;
         },
         image_read, true},
        {"ReadWholeInput", false,
         [](const std::string& path, int&, std::vector<std::uint8_t>& got, IoResult* r, const FileOps& ops) {
             std::string text;
             const int ok = ReadWholeInput(path, 1 << 20, "a plan", text, r, ops);
             got.assign(text.begin(), text.end());
             return ok;
         },
         OldFile()},
    };
}

struct NamedError {
    int code;
    const char* name;
};
const NamedError kErrors[] = {{test::kIoError, QUORVEL_POSIX_OR_WINDOWS("EIO", "ERROR_IO_DEVICE")},
                              {test::kDiskFull, QUORVEL_POSIX_OR_WINDOWS("ENOSPC", "ERROR_DISK_FULL")},
                              {test::kOtherDiskFull, QUORVEL_POSIX_OR_WINDOWS("EDQUOT", "ERROR_HANDLE_DISK_FULL")},
                              {test::kAccessDenied, QUORVEL_POSIX_OR_WINDOWS("EACCES", "ERROR_ACCESS_DENIED")},
                              {test::kWriteProtected, QUORVEL_POSIX_OR_WINDOWS("EROFS", "ERROR_WRITE_PROTECT")}};
// Every verb that a save or a read of a file makes (remove and close_target
// are the clean-up and not counted; name_temp only where new files are
// unnamed while written): the sweep must have made each fail.
const std::set<std::string> kEveryCall{"open_input", "read",  "close",       "open_target",
                                       "list_names", "claim", "create_temp", "keep_owner",
                                       "write",      "flush", "replace",     "sync_folder"};

TEST(FaultInjection, EveryFailingCallLeavesOldOrNewAndNoTempFile) {
    int tried = 0;
    std::map<std::string, int> by_call, by_error;  // failures tried, by the call that failed and by its error
    std::set<std::string> calls_failed;
    for (const Operation& op : Operations()) {
        for (const NamedError& e : kErrors) {
            const int error = e.code;
            for (bool persistent : {false, true}) {
                for (int n = 1;; ++n) {
                    test::TempDir dir;
                    const std::string path = dir.Path("target");
                    const auto& old = OldFile();
                    test::WriteAll(path, old);
                    int modified = 1;
                    std::vector<std::uint8_t> got;
                    IoResult result;
                    const FileOps& ops = test::FaultyFileOps({n, error, persistent});
                    const int ok = op.run(path, modified, got, &result, ops);
                    const bool faulted = test::FaultHappened();
                    const std::string where = std::string(op.name) + " error " + e.name +
                                              (persistent ? " from" : " at") + " call " + std::to_string(n);
                    EXPECT_EQ(test::ListDir(dir.path), std::vector<std::string>{"target"}) << where;
                    const auto now = test::ReadAll(path);
                    if (!op.saves) {
                        EXPECT_EQ(now, old) << where << ": a read changed its file";
                        if (ok) {
                            EXPECT_EQ(got, op.bytes) << where;
                        } else {
                            EXPECT_EQ(result.error, error) << where;
                            EXPECT_FALSE(result.Reason().empty()) << where;
                            if (op.got_kept_on_failure) {
                                EXPECT_EQ(got, std::vector<std::uint8_t>(kImageSize, 0x5A)) << where;
                            }
                        }
                    } else if (ok) {
                        EXPECT_EQ(now, op.bytes) << where;
                        EXPECT_EQ(modified, 0) << where;
                    } else {
                        EXPECT_EQ(now, old) << where;
                        EXPECT_EQ(modified, 1) << where;
                        EXPECT_EQ(result.error, error) << where;
                        EXPECT_FALSE(result.Reason().empty()) << where;
                    }
                    if (!faulted) {
                        EXPECT_EQ(ok, 1) << where;
                        break;
                    }
                    ++tried;
                    ++by_call[std::string(op.name) + " " + test::FailedCall()];
                    ++by_error[e.name];
                    calls_failed.insert(test::FailedCall());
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
    for (const std::string& call : kEveryCall) {
        EXPECT_EQ(calls_failed.count(call), 1u) << call << " was never made to fail";
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The target's folder vanishes in the middle of a save (another program
// removes it): the save must fail with the reason, not report success.
// (On Windows a folder cannot go while the new file in it is open, and the
// save holds it open until it is in place: there the save must succeed.)
std::string g_vanishing_dir;
int FlushThenRemoveTheFolder(Handle h) {
    const int code = SystemFileOps().flush(h);
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::u8path(g_vanishing_dir), ec);
    return code;
}

TEST(FaultInjection, FolderRemovedDuringTheSaveIsAFailure) {
    test::TempDir dir;
    g_vanishing_dir = dir.Path("images");
    ASSERT_TRUE(test::MakeDir(g_vanishing_dir));
    const std::string path = g_vanishing_dir + "/radio.bin";
    test::WriteAll(path, test::Pattern(kImageSize, 1));
    FileOps ops = SystemFileOps();
    ops.flush = FlushThenRemoveTheFolder;
    EpromImage image{};
    int modified = 1;
    IoResult result;
    const int ok = SaveImageFile(path, image, modified, &result, ops);
    const bool folder_gone = !test::Exists(g_vanishing_dir);
    EXPECT_EQ(ok, folder_gone ? 0 : 1) << result.Reason();
    EXPECT_EQ(modified, folder_gone ? 1 : 0);
    if (folder_gone) {
        EXPECT_EQ(result.error, test::kFileNotFound);
        EXPECT_EQ(result.Reason(), test::SystemText(result.error));
    } else {
        EXPECT_EQ(test::ReadAll(path), std::vector<std::uint8_t>(image.begin(), image.end()));
    }
    EXPECT_EQ(folder_gone, !test::kOnWindows) << "a folder may go during a save on POSIX only";
}

// A code image is read straight into its place: one whose read fails after
// some of its bytes came leaves none of them there, as a missing one leaves
// the 0xFF of the load.
int ReadPartOfACodeImageThenFail(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    constexpr std::size_t kPart = 100;
    if (len == kCodeSize - kPart) {  // the rest of a code image
        *got = 0;
        return test::kIoError;
    }
    return SystemFileOps().read(h, buf, len == kCodeSize ? kPart : len, got, first_of_pipe);
}

TEST(FaultInjection, ACodeImageWhoseReadFailsLeavesNoneOfItsBytes) {
    test::TempDir dir;
    test::WriteAll(dir.Path("QUORVEL.ini"), std::string("MODEM=modem.bin\r\nTUNEUP=tuneup.bin\r\n"));
    test::WriteAll(dir.Path("modem.bin"), test::Pattern(kCodeSize, 3));
    test::WriteAll(dir.Path("tuneup.bin"), test::Pattern(kCodeSize, 5));
    FileOps ops = SystemFileOps();
    ops.read = ReadPartOfACodeImageThenFail;
    EpromImage image{};
    CodePaths paths;
    int alerts = 0;
    const AlertSink alert{
        [&alerts](std::string_view, std::string_view, std::string_view, std::string_view) { ++alerts; }};
    EXPECT_EQ(LoadCodeImages(image, paths, alert, dir.Path("QUORVEL.ini"), ops, InputKinds::kFilesAndPipes, nullptr,
                             dir.path),
              0);
    EXPECT_EQ(alerts, 1);
    const auto area = image.begin() + kModemHalf + kCodeOffset;
    EXPECT_EQ(std::count(area, area + kCodeSize, std::uint8_t{0xFF}), static_cast<std::ptrdiff_t>(kCodeSize));
}

}  // namespace
}  // namespace quorvel
