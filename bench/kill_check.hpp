// SPDX-License-Identifier: MIT
// What the kill check (kill_check.cpp) needs of the system it runs on, in a
// few verbs: start a build, kill it, wait for it, watch the output folder,
// tell the time. kill_check_posix.cpp makes them with signals and inotify,
// kill_check_win32.cpp with TerminateProcess and ReadDirectoryChangesW.
// Everything else (files, folders, the checks, the report) is the same on
// both and written once in kill_check.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::kill_check {

namespace fs = std::filesystem;

// A way of ending a build from outside.
struct Kill {
    const char* name;  // as the report names it: "SIGTERM", "TerminateProcess"
    int code;          // the signal, or the exit code TerminateProcess gives
    bool caught;       // the program is told and can clean up before it ends
};

// The kills of this system, each run as many times.
const std::vector<Kill>& Kills();

// A build started by Start.
struct Process {
    std::intptr_t id = -1;  // the process id on POSIX, the process handle on Windows
    std::string failure;    // why it could not be started; empty when it was
    bool started() const { return failure.empty(); }
};

// Starts exe with args in cwd, without input or output and with the kills at
// their default effect. args are UTF-8.
Process Start(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd);
void Send(const Process& build, const Kill& kill);

// How a build ended.
struct Ending {
    bool exited = false;  // it ended by itself, with status
    int status = 0;
    int killed_by = 0;  // otherwise: the Kill::code that ended it (or another signal)
    std::string text;   // for messages: "exited with status 1", "died of SIGSEGV"
};
// Waits for the build to end and releases it.
Ending Wait(Process& build);

// What the output folder saw while a watch was armed.
struct FolderEvents {
    bool touched = false;  // any change at all: the save had begun
    bool named = false;    // an entry other than the target was created or renamed in
};

// Whether FolderEvents::named is told here (the Windows watch reports only
// that something changed).
extern const bool kWatchTellsNames;

// Watches one folder: Arm, the build, then Seen.
class FolderWatch {
public:
    FolderWatch(const fs::path& dir, const std::string& target_name);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    // Forgets all that came before; false when the folder cannot be watched.
    bool Arm();
    // What came since Arm, waiting up to wait_s for the first report where the
    // system hands reports on later than the change.
    FolderEvents Seen(double wait_s);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Seconds on a steady clock, and a sleep until such a moment that wakes as
// close to it as the system allows.
double Now();
void SleepUntil(double when);
// Makes the system's timers as fine as it has them, for delays of a few
// milliseconds.
void FineTimers();

// A path given on the command line (UTF-8). Under Wine a path from / is
// reached on drive Z:.
fs::path PathFromArgument(const std::string& arg);
// The kind of file system dir is on ("ext4", "tmpfs"), or empty where the
// system does not tell it truly.
std::string FileSystemOf(const fs::path& dir);

// The check itself: args are the command line without the program's name.
int Main(const std::string& program, const std::vector<std::string>& args);

}  // namespace quorvel::kill_check
