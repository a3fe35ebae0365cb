// SPDX-License-Identifier: MIT
// Helpers shared by the tests: a scratch directory and whole-file access.
#pragma once

#include <cstdint>
#include <string>
#ifndef _WIN32
#include <sys/types.h>
#endif
#include <vector>

// A test, or a row of a table, whose behaviour exists only on POSIX systems
// (mounts, setpriv, signals, FIFOs, other users): on Windows it is skipped,
// and ctest lists it as skipped with the reason. What does not compile there
// goes between #ifndef _WIN32 and #endif after it.
#ifdef _WIN32
#define QUORVEL_LINUX_ONLY(reason) GTEST_SKIP() << "Linux only: " << (reason)
#else
#define QUORVEL_LINUX_ONLY(reason) static_cast<void>(reason)
#endif

namespace quorvel::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when
// the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Copies the named files of folder `from` into dir and makes dir the current
// directory until the object goes, when the old one is restored.
struct WorkIn {
    WorkIn(const TempDir& dir, const std::string& from, const std::vector<std::string>& names);
    ~WorkIn();
    WorkIn(const WorkIn&) = delete;
    WorkIn& operator=(const WorkIn&) = delete;
    std::string old_cwd;
};

std::vector<std::uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteAll(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// size bytes of a pattern that repeats rarely; seed shifts it.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 0);


// Names of the entries of a directory, without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);

// A program run to its end: exit status (128 + signal when killed) and output.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};
// A program that has not ended after 30 seconds is killed, and status is kHung.
inline constexpr int kHung = -2;
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& input = "");

// Where a program's standard input and output come from instead of pipes: a
// descriptor to give it, or kClosed to start it with that descriptor closed
// (on Windows: a C runtime descriptor, and kClosed starts it with no handle).
inline constexpr int kPiped = -1;
inline constexpr int kClosed = -2;
struct Redirect {
    int in = kPiped;
    int out = kPiped;
};
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const Redirect& redirect, const std::string& input = "");

// The program of that name on PATH, as the shell finds it ("" when none is).
std::string FindProgram(const std::string& name);

// A file held as a live save holds its temporary file (a lock on POSIX, an
// open handle on Windows), until the object goes.
struct HeldLikeALiveSave {
    explicit HeldLikeALiveSave(const std::string& path);
    ~HeldLikeALiveSave();
    HeldLikeALiveSave(const HeldLikeALiveSave&) = delete;
    HeldLikeALiveSave& operator=(const HeldLikeALiveSave&) = delete;
    std::intptr_t handle = -1;
};

#ifndef _WIN32
// The unprivileged user and group "nobody", for cases that need another user.
inline constexpr uid_t kNobody = 65534;

// Runs body in a child process, as user uid and group gid when they are given
// (which needs root). Returns the child's exit status (body's result), 128 +
// the signal when a signal ended it, kHung when it had not ended after
// seconds (it is then killed), or 255 when the ids could not be changed.
int InChild(int (*body)(void*), void* arg, int seconds = 10, uid_t uid = static_cast<uid_t>(-1),
            gid_t gid = static_cast<gid_t>(-1));
#endif

#ifdef QUORVEL_EXAMPLES_DIR
// The text of a file of examples/.
inline std::string ExampleText(const std::string& name) {
    const std::vector<std::uint8_t> bytes = ReadAll(std::string(QUORVEL_EXAMPLES_DIR) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}
#endif

}  // namespace quorvel::test
