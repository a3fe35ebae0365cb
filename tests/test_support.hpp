// SPDX-License-Identifier: MIT
// Helpers shared by the tests: a scratch directory, whole-file access,
// programs run to their end, and what a test needs of the system it runs on
// (other users, signals, terminals, pipes), declared here once in the same
// words for both systems. test_support_posix.cpp and test_support_win32.cpp
// make each the system's way; a helper for a case that exists on one system
// only is never reached on the other, and fails there if it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A value that differs by system: the first on POSIX, the second on Windows
// (whose names need not exist elsewhere). The one place a test asks which
// system it is built for.
#ifdef _WIN32
#define QUORVEL_POSIX_OR_WINDOWS(posix, windows) (windows)
#else
#define QUORVEL_POSIX_OR_WINDOWS(posix, windows) (posix)
#endif

namespace quorvel::test {
inline constexpr bool kOnWindows = QUORVEL_POSIX_OR_WINDOWS(false, true);
}  // namespace quorvel::test

// A test whose behaviour exists on one system only (mounts, setpriv,
// signals, FIFOs, other users; a console): on the other it is skipped, and
// ctest lists it as skipped with the reason. Its body compiles there all the
// same.
#define QUORVEL_LINUX_ONLY(reason)      \
    if (!::quorvel::test::kOnWindows) { \
        static_cast<void>(reason);      \
    } else                              \
        GTEST_SKIP() << "Linux only: " << (reason)
#define QUORVEL_WINDOWS_ONLY(reason)   \
    if (::quorvel::test::kOnWindows) { \
        static_cast<void>(reason);     \
    } else                             \
        GTEST_SKIP() << "Windows only: " << (reason)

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

// Makes the process's locale one that writes a decimal comma (German or
// French), for a test that output does not follow it; the name taken, or
// nullptr when none is installed. The test sets "C" again when done.
const char* UseDecimalCommaLocale();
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

// The device that takes every byte and gives none.
inline constexpr const char* kNullDevice = QUORVEL_POSIX_OR_WINDOWS("/dev/null", "NUL");

// A C runtime descriptor to give a program as its standard input or output
// (Redirect), closed when the object goes; fd is -1 when there is none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;

    // The file at path, opened as bytes.
    static Descriptor ToRead(const std::string& path);
    static Descriptor ToWrite(const std::string& path);
    // The reading end of a pipe that holds text, its writer gone.
    static Descriptor PipeHolding(const std::string& text);
    // A writing end on which every write fails: /dev/full (as a full disk);
    // on Windows, which has none, a pipe whose reader has gone.
    static Descriptor FullOutput();
    // One that reads text, then fails with an I/O error: the master side of
    // a pseudo-terminal whose other side has closed (none on Windows).
    static Descriptor ReadErrorAfter(const std::string& text);

    int fd = -1;
};

// A terminal to be a program's standard output: a pseudo-terminal, or on
// Windows a console of the test's own (which under Wine needs a display).
// fd is -1 when none can be made.
class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    // The rows it shows so far, in UTF-8, each without the blanks that end it.
    std::vector<std::string> Rows() const;
    int fd = -1;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A file held as a live save holds its temporary file (a lock on POSIX, an
// open handle on Windows), until the object goes.
struct HeldLikeALiveSave {
    explicit HeldLikeALiveSave(const std::string& path);
    ~HeldLikeALiveSave();
    HeldLikeALiveSave(const HeldLikeALiveSave&) = delete;
    HeldLikeALiveSave& operator=(const HeldLikeALiveSave&) = delete;
    std::intptr_t handle = -1;
};

// A file another program holds open for reading, sharing neither writing nor
// deleting, until the object goes: on Windows that keeps it from being
// replaced; on POSIX an open file stops neither. ok: it could be opened.
struct HeldOpen {
    explicit HeldOpen(const std::string& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool ok() const { return handle != -1; }
    std::intptr_t handle = -1;
};

// ---- other users and processes (POSIX) ------------------------------------------

// The unprivileged user and group "nobody", for cases that need another user.
inline constexpr std::uint32_t kNobody = 65534;
// As uid or gid: the ids this process has.
inline constexpr std::uint32_t kSameIds = 0xFFFFFFFF;

// Whether this process may act as any user (root; never on Windows).
bool IsRoot();

// Runs body in a child process, as user uid and group gid when they are given
// (which needs root). Returns the child's exit status (body's result), 128 +
// the signal when a signal ended it, kHung when it had not ended after
// seconds (it is then killed), or 255 when the ids could not be changed.
int InChild(int (*body)(void*), void* arg, int seconds = 10, std::uint32_t uid = kSameIds,
            std::uint32_t gid = kSameIds);

// The same, handing back the text body returned (status 0 when it did).
struct ChildText {
    int status = -1;
    std::string text;
};
ChildText TextFromChild(const std::function<std::string()>& body, int seconds = 30, std::uint32_t uid = kSameIds,
                        std::uint32_t gid = kSameIds);

// A program started with its standard streams on the null device, to be
// killed as a user kills it: SIGKILL; on Windows TerminateProcess, as Task
// Manager's End task does. The process is held until the object goes, so
// that its id goes to no other process meanwhile.
class Killable {
public:
    Killable(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);
    ~Killable();
    Killable(const Killable&) = delete;
    Killable& operator=(const Killable&) = delete;
    bool started() const { return process_ != -1; }
    // Kills it and waits for its end.
    void Kill();
    int start_error = 0;  // the system's code, when it could not be started

private:
    std::intptr_t process_ = -1;
    std::intptr_t thread_ = -1;  // Windows: the handle of its first thread, until it is killed
};

// SIGHUP, which Windows has not (-1 there); SIGINT and SIGTERM are in
// <csignal> on both systems.
extern const int kHangUpSignal;
// The system's name of a signal, for a trace.
std::string SignalName(int sig);

// A pipe whose reader, the thread that made it, is sent a signal (a handler
// installed without SA_RESTART) while it waits in a read, and a byte after
// it. On Windows, which has no such signals, read_end is -1.
class SignalledPipe {
public:
    SignalledPipe();
    ~SignalledPipe();
    SignalledPipe(const SignalledPipe&) = delete;
    SignalledPipe& operator=(const SignalledPipe&) = delete;
    // Waits for the signal and the byte to have been sent.
    void Finish();
    bool signalled() const;  // the handler ran
    bool wrote() const;      // the byte was written
    std::intptr_t read_end = -1;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A tmpfs of size options at path (made if missing), unmounted when the
// object goes. Needs root; none on Windows (ok false, error says why).
struct SmallMount {
    SmallMount(const std::string& where, const char* options);
    ~SmallMount();
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;
    // Mounts it again read-only: 0, or the system's error.
    int RemountReadOnly();
    std::string path;
    bool ok = false;
    int error = 0;
};

// An environment variable set to value (UTF-8) until the object goes, when
// it is as it was.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Runs body in a thread of its own: false when it has not ended within
// seconds (the thread is then left to itself, holding what body holds).
bool EndsWithin(std::function<void()> body, int seconds);

#ifdef QUORVEL_EXAMPLES_DIR
// The text of a file of examples/.
inline std::string ExampleText(const std::string& name) {
    const std::vector<std::uint8_t> bytes = ReadAll(std::string(QUORVEL_EXAMPLES_DIR) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}
#endif

}  // namespace quorvel::test
