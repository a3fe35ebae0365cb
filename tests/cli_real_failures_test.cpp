// SPDX-License-Identifier: MIT
// quorvel-cli saving where the machine itself fails it: a full file system, a
// read-only mount, a process killed in the middle of a save.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "file_test_support.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ReadAll;
using test::WriteAll;

std::string Example(const std::string& name) { return test::ExampleText(name); }

// The examples in a scratch directory, two plans and the image of the first.
struct Bench {
    Bench() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"})
            WriteAll(dir.Path(name), Example(name));
        std::string other = Example("plan.txt");
        other.replace(other.find("29.250    28.750"), 16, "29.300    28.750");
        WriteAll(dir.Path("other.txt"), other);
        EXPECT_EQ(Run({"build", "--plan", "plan.txt", "-o", "old.bin"}).status, 0);
        EXPECT_EQ(Run({"build", "--plan", "other.txt", "-o", "new.bin"}).status, 0);
        old_image = ReadAll(dir.Path("old.bin"));
        new_image = ReadAll(dir.Path("new.bin"));
    }
    test::CliRun Run(const std::vector<std::string>& args) {
        return test::RunProgram(QUORVEL_CLI_PATH, args, dir.path);
    }
    test::TempDir dir;
    std::vector<std::uint8_t> old_image, new_image;
};

// The temporary files of saves in dir now.
std::vector<std::string> TempFilesIn(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : test::ListDir(dir)) {
        if (name.rfind(".quorvel-", 0) == 0) found.push_back(name);
    }
    return found;
}

// What kills of a save left: each time the target exactly old or exactly
// new, and every temporary file seen just after a kill.
struct KillTally {
    int old_count = 0;
    int new_count = 0;
    std::set<std::string> leftovers;
    ::testing::AssertionResult After(int kill, const Bench& bench, const std::string& target) {
        const auto now = ReadAll(target);
        if (now == bench.old_image) {
            ++old_count;
        } else if (now == bench.new_image) {
            ++new_count;
        } else {
            return ::testing::AssertionFailure()
                   << "kill " << kill << " left " << now.size() << " bytes of something else";
        }
        for (const std::string& name : TempFilesIn(bench.dir.path)) leftovers.insert(name);
        return ::testing::AssertionSuccess();
    }
};

TEST(CliRealFailures, FullFileSystemKeepsTheOldImage) {
    QUORVEL_LINUX_ONLY("a small tmpfs mounted for the test; a full disk on Windows is made through the fault seam");
    if (!test::IsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    Bench bench;
    test::SmallMount mnt(bench.dir.Path("mnt"), "size=48k");
    if (!mnt.ok) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mnt.error);
    WriteAll(mnt.path + "/radio.bin", bench.old_image);  // 32 KB of 48: no room for a second image
    const test::CliRun run = bench.Run({"build", "--plan", "other.txt", "-o", "mnt/radio.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot save 'mnt/radio.bin': No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(mnt.path + "/radio.bin"), bench.old_image);
    EXPECT_EQ(test::ListDir(mnt.path), std::vector<std::string>{"radio.bin"});
}

TEST(CliRealFailures, ReadOnlyMountKeepsTheOldImage) {
    QUORVEL_LINUX_ONLY("a read-only tmpfs mount (CliRealFailures.ReadOnlyFileKeepsTheOldImage is the Windows case)");
    if (!test::IsRoot()) GTEST_SKIP() << "mounting a tmpfs needs root";
    Bench bench;
    test::SmallMount mnt(bench.dir.Path("mnt"), "size=256k");
    if (!mnt.ok) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mnt.error);
    WriteAll(mnt.path + "/radio.bin", bench.old_image);
    const int remounted = mnt.RemountReadOnly();
    ASSERT_EQ(remounted, 0) << std::strerror(remounted);
    const test::CliRun run = bench.Run({"build", "--plan", "other.txt", "-o", "mnt/radio.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot save 'mnt/radio.bin': Read-only file system"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(mnt.path + "/radio.bin"), bench.old_image);
}

// A file its owner made read-only is kept: on Windows the read-only
// attribute, on POSIX systems a mode without write permission (which root
// may write all the same, as it may any file).
TEST(CliRealFailures, ReadOnlyFileKeepsTheOldImage) {
    Bench bench;
    const std::string target = bench.dir.Path("radio.bin");
    WriteAll(target, bench.old_image);
    if (test::IsRoot()) GTEST_SKIP() << "root may write a read-only file";
    ASSERT_TRUE(QUORVEL_POSIX_OR_WINDOWS(test::SetMode(target, 0444), test::SetReadOnly(target, true)));
    const std::string reason = "cannot save 'radio.bin': 'radio.bin' is write-protected " +
                               std::string(QUORVEL_POSIX_OR_WINDOWS("(mode 0444)", "(read-only attribute)")) +
                               "; not replaced";
    const std::vector<std::string> before = test::ListDir(bench.dir.path);
    const test::CliRun run = bench.Run({"build", "--plan", "other.txt", "-o", "radio.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(target), bench.old_image);
    EXPECT_EQ(test::ListDir(bench.dir.path), before);
}

// quorvel-cli build killed at random moments, as a user kills it (SIGKILL;
// on Windows TerminateProcess, as Task Manager's End task does): the target
// is always exactly the old image or exactly the new one, never a mixture or
// a short file; and the next save removes what the kills left.
//
// On Linux the new file has no name until the instant before its rename, so
// a kill leaves a temporary file only when it lands in that instant (a named
// file all along left one after some 15% of kills on ext4). Windows has no
// unnamed file (file_io_win32.cpp): a kill after the temporary file is made
// and before the move leaves that file behind, so how many did is printed,
// not held to Linux's. Each killed process is held until the next save, so
// that its id goes to no other process meanwhile (Windows gives a freed id
// out again soon), which would keep its file. Fewer kills on Windows: a
// process starts far more slowly under Wine.
TEST(CliRealFailures, KilledDuringTheSaveLeavesOldOrNew) {
    Bench bench;
    const std::string target = bench.dir.Path("radio.bin");
    const std::vector<std::string> args = {"build", "--plan", "other.txt", "-o", "radio.bin"};

    // How long a whole run takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(bench.Run(args).status, 0);
    const auto run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 5;

    const int kills = QUORVEL_POSIX_OR_WINDOWS(1000, 200);
    std::mt19937 rng(1234);
    std::uniform_int_distribution<long> delay(0, run_us + run_us / 4);
    KillTally tally;
    std::vector<std::unique_ptr<test::Killable>> killed;
    for (int i = 0; i < kills; ++i) {
        WriteAll(target, bench.old_image);
        killed.push_back(std::make_unique<test::Killable>(QUORVEL_CLI_PATH, args, bench.dir.path));
        ASSERT_TRUE(killed.back()->started()) << "error " << killed.back()->start_error;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        killed.back()->Kill();
        ASSERT_TRUE(tally.After(i, bench, target));
    }
    // A killed save that got as far as its own clean-up removed those before it.
    const std::size_t before = TempFilesIn(bench.dir.path).size();
    ASSERT_EQ(bench.Run(args).status, 0);
    const std::vector<std::string> remaining = TempFilesIn(bench.dir.path);
    std::printf(
        "%d kills: %d left the old image, %d the new one; %zu left a temporary file, %zu were there before "
        "the next save, %zu remain after it\n",
        kills, tally.old_count, tally.new_count, tally.leftovers.size(), before, remaining.size());
    EXPECT_EQ(tally.old_count + tally.new_count, kills);
    EXPECT_GT(tally.old_count, 0) << "no kill came before the move: the kills missed the save";
    if (!test::kOnWindows) {
        EXPECT_LE(tally.leftovers.size(), 20u) << "the new file had a name for much of the save";
    }
    EXPECT_EQ(remaining, std::vector<std::string>{}) << "the next save did not remove what the killed ones left";
}

}  // namespace
}  // namespace quorvel
