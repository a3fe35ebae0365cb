// SPDX-License-Identifier: MIT
// quorvel-cli saving where the machine itself fails it: a full file system, a
// read-only mount, a process killed in the middle of a save.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <vector>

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
            return ::testing::AssertionFailure() << "kill " << kill << " left " << now.size()
                                                 << " bytes of something else";
        }
        for (const std::string& name : TempFilesIn(bench.dir.path)) leftovers.insert(name);
        return ::testing::AssertionSuccess();
    }
};

#ifndef _WIN32
// A small tmpfs at dir/mnt, unmounted when the object goes.
struct SmallMount {
    SmallMount(const std::string& where, const char* options) : path(where) {
        ::mkdir(path.c_str(), 0755);
        ok = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
        error = errno;
    }
    ~SmallMount() {
        if (ok) ::umount2(path.c_str(), MNT_DETACH);
    }
    std::string path;
    bool ok = false;
    int error = 0;
};

#endif

TEST(CliRealFailures, FullFileSystemKeepsTheOldImage) {
    QUORVEL_LINUX_ONLY("a small tmpfs mounted for the test; a full disk on Windows is made through the fault seam");
#ifndef _WIN32
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    Bench bench;
    SmallMount mnt(bench.dir.Path("mnt"), "size=48k");
    if (!mnt.ok) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mnt.error);
    WriteAll(mnt.path + "/radio.bin", bench.old_image);  // 32 KB of 48: no room for a second image
    const test::CliRun run = bench.Run({"build", "--plan", "other.txt", "-o", "mnt/radio.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot save 'mnt/radio.bin': No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(mnt.path + "/radio.bin"), bench.old_image);
    EXPECT_EQ(test::ListDir(mnt.path), std::vector<std::string>{"radio.bin"});
#endif
}

TEST(CliRealFailures, ReadOnlyMountKeepsTheOldImage) {
    QUORVEL_LINUX_ONLY("a read-only tmpfs mount (CliRealFailures.ReadOnlyFileKeepsTheOldImage is the Windows case)");
#ifndef _WIN32
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    Bench bench;
    SmallMount mnt(bench.dir.Path("mnt"), "size=256k");
    if (!mnt.ok) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mnt.error);
    WriteAll(mnt.path + "/radio.bin", bench.old_image);
    ASSERT_EQ(::mount("tmpfs", mnt.path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    const test::CliRun run = bench.Run({"build", "--plan", "other.txt", "-o", "mnt/radio.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot save 'mnt/radio.bin': Read-only file system"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(mnt.path + "/radio.bin"), bench.old_image);
#endif
}

// A file its owner made read-only is kept: on Windows the read-only
// attribute, on POSIX systems a mode without write permission (which root
// may write all the same, as it may any file).
TEST(CliRealFailures, ReadOnlyFileKeepsTheOldImage) {
    Bench bench;
    const std::string target = bench.dir.Path("radio.bin");
    WriteAll(target, bench.old_image);
#ifdef _WIN32
    const std::wstring wide = std::filesystem::path(target).wstring();
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const char* reason = "cannot save 'radio.bin': 'radio.bin' is write-protected (read-only attribute); not replaced";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const char* reason = "cannot save 'radio.bin': 'radio.bin' is write-protected (mode 0444); not replaced";
#endif
    const std::vector<std::string> before = test::ListDir(bench.dir.path);
    const test::CliRun run = bench.Run({"build", "--plan", "other.txt", "-o", "radio.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(target), bench.old_image);
    EXPECT_EQ(test::ListDir(bench.dir.path), before);
}

#ifdef _WIN32
// quorvel-cli build killed as Task Manager's End task kills it
// (TerminateProcess) at random moments: the move over the target is one step,
// so the target is always exactly the old image or the new one. A kill
// after the temporary file is made and before the move leaves that file
// behind (file_io_win32.cpp: Windows has no unnamed file), so how many did is
// printed, not held to Linux's; the next save removes them. Each killed
// process is held until then, so that its id goes to no other process
// meanwhile (Windows gives a freed id out again soon), which would keep its
// file. Fewer kills than on Linux: a process starts far more slowly under Wine.
TEST(CliRealFailures, KilledDuringTheSaveLeavesOldOrNew) {
    Bench bench;
    const std::string target = bench.dir.Path("radio.bin");
    const std::vector<std::string> args = {"build", "--plan", "other.txt", "-o", "radio.bin"};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(bench.Run(args).status, 0);
    const auto run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 5;

    std::wstring line = L"quorvel-cli";
    for (const std::string& a : args) line += L" " + std::filesystem::path(a).wstring();
    const std::wstring exe = std::filesystem::path(QUORVEL_CLI_PATH).wstring();
    const std::wstring cwd = std::filesystem::path(bench.dir.path).wstring();
    constexpr int kKills = 200;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<long> delay(0, run_us + run_us / 4);
    KillTally tally;
    std::vector<HANDLE> killed;
    struct Closer {
        std::vector<HANDLE>& handles;
        ~Closer() {
            for (HANDLE h : handles) ::CloseHandle(h);
        }
    } closer{killed};
    for (int i = 0; i < kKills; ++i) {
        WriteAll(target, bench.old_image);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;  // none: it opens NUL for them
        PROCESS_INFORMATION process{};
        std::wstring command = line;
        ASSERT_TRUE(::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(),
                                     &startup, &process));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ::TerminateProcess(process.hProcess, 137);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hThread);
        killed.push_back(process.hProcess);
        ASSERT_TRUE(tally.After(i, bench, target));
    }
    // A killed save that got as far as its own clean-up removed those before it.
    const std::size_t before = TempFilesIn(bench.dir.path).size();
    ASSERT_EQ(bench.Run(args).status, 0);
    const std::vector<std::string> remaining = TempFilesIn(bench.dir.path);
    std::printf(
        "%d kills: %d left the old image, %d the new one; %zu left a temporary file, %zu were there before "
        "the next save, %zu remain after it\n",
        kKills, tally.old_count, tally.new_count, tally.leftovers.size(), before, remaining.size());
    EXPECT_EQ(tally.old_count + tally.new_count, kKills);
    EXPECT_GT(tally.old_count, 0) << "no kill came before the move: the kills missed the save";
    EXPECT_EQ(remaining, std::vector<std::string>{}) << "the next save did not remove what the killed ones left";
}
#else
// quorvel-cli build killed at random moments: the target is always exactly
// the old image or exactly the new one, never a mixture or a short file. The
// new file has no name until the instant before its rename, so a kill leaves
// a temporary file only when it lands in that instant (a named file all along
// left one after some 15% of kills on ext4); and the next save removes it.
TEST(CliRealFailures, KilledDuringTheSaveLeavesOldOrNew) {
    Bench bench;
    const std::string target = bench.dir.Path("radio.bin");
    const std::vector<std::string> args = {QUORVEL_CLI_PATH, "build", "--plan", "other.txt", "-o", "radio.bin"};

    // How long a whole run takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(bench.Run({"build", "--plan", "other.txt", "-o", "radio.bin"}).status, 0);
    const auto run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 5;

    std::mt19937 rng(1234);
    std::uniform_int_distribution<long> delay(0, run_us + run_us / 4);
    KillTally tally;
    for (int i = 0; i < 1000; ++i) {
        WriteAll(target, bench.old_image);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(bench.dir.path.c_str()) != 0) ::_exit(126);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(tally.After(i, bench, target));
    }
    ASSERT_EQ(bench.Run({"build", "--plan", "other.txt", "-o", "radio.bin"}).status, 0);
    const std::vector<std::string> remaining = TempFilesIn(bench.dir.path);
    std::printf(
        "1000 kills: %d left the old image, %d the new one; %zu left a temporary file for a moment, "
        "%zu remain after the next save\n",
        tally.old_count, tally.new_count, tally.leftovers.size(), remaining.size());
    EXPECT_EQ(tally.old_count + tally.new_count, 1000);
    EXPECT_LE(tally.leftovers.size(), 20u) << "the new file had a name for much of the save";
    EXPECT_EQ(remaining, std::vector<std::string>{}) << "the next save did not remove what the killed ones left";
}
#endif

}  // namespace
}  // namespace quorvel
