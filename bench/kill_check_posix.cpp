// SPDX-License-Identifier: MIT
// The kill check's system half on Linux: posix_spawn, the three signals a
// build may get (two it can catch, one it cannot), inotify, and
// clock_nanosleep to an absolute moment.
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kill_check.hpp"

extern char** environ;

namespace quorvel::kill_check {

const std::vector<Kill>& Kills() {
    static const std::vector<Kill> kills = {
        {"SIGTERM", SIGTERM, true}, {"SIGINT", SIGINT, true}, {"SIGKILL", SIGKILL, false}};
    return kills;
}

// The signals under test start at their default action whatever this program
// inherited (a shell's background job ignores SIGINT, and the program keeps an
// ignored signal ignored).
Process Start(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    Process p;
    if (error != 0)
        p.failure = std::strerror(error);
    else
        p.id = pid;
    return p;
}

void Send(const Process& build, const Kill& kill) { ::kill(static_cast<pid_t>(build.id), kill.code); }

Ending Wait(Process& build) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(build.id), &status, 0) < 0 && errno == EINTR) {}
    build.id = -1;
    Ending e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.status = WEXITSTATUS(status);
        e.text = "exited with status " + std::to_string(e.status);
    } else if (WIFSIGNALED(status)) {
        e.killed_by = WTERMSIG(status);
        e.text = std::string("died of ") + ::sigabbrev_np(e.killed_by);
    } else {
        e.text = "status " + std::to_string(status);
    }
    return e;
}

const bool kWatchTellsNames = true;

// inotify queues each event within the call that makes it: once the build has
// ended, all it did is queued, and nothing is waited for. The watch is added
// at the first Arm, when the folder exists.
struct FolderWatch::State {
    fs::path dir;
    std::string target;
    int fd = -1;
};

FolderWatch::FolderWatch(const fs::path& dir, const std::string& target_name) : state_(new State{dir, target_name}) {}

FolderWatch::~FolderWatch() {
    if (state_->fd >= 0) ::close(state_->fd);
}

bool FolderWatch::Arm() {
    State& s = *state_;
    if (s.fd < 0) {
        s.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (s.fd >= 0 && ::inotify_add_watch(s.fd, s.dir.c_str(), IN_ALL_EVENTS) < 0) {
            ::close(s.fd);
            s.fd = -1;
        }
        if (s.fd < 0) return false;
    }
    (void)Seen(0);
    return true;
}

FolderEvents FolderWatch::Seen(double) {
    FolderEvents seen;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(state_->fd, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            const bool on_target = e->len > 0 && e->name == state_->target;
            seen.touched = true;
            if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0 && !on_target) seen.named = true;
            p += sizeof(inotify_event) + e->len;
        }
    }
    return seen;
}

double Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SleepUntil(double when) {
    const double whole = static_cast<double>(static_cast<time_t>(when));
    timespec ts{static_cast<time_t>(when), static_cast<long>((when - whole) * 1e9)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// The kills land where they are aimed, not up to 50 us later.
void FineTimers() { ::prctl(PR_SET_TIMERSLACK, 1UL); }

fs::path PathFromArgument(const std::string& arg) { return arg; }

std::string FileSystemOf(const fs::path& dir) {
    struct statfs s {};
    if (::statfs(dir.c_str(), &s) != 0) return "unknown";
    switch (static_cast<unsigned long>(s.f_type)) {
        case EXT4_SUPER_MAGIC: return "ext4";
        case TMPFS_MAGIC: return "tmpfs";
        case XFS_SUPER_MAGIC: return "xfs";
        case BTRFS_SUPER_MAGIC: return "btrfs";
        case OVERLAYFS_SUPER_MAGIC: return "overlayfs";
        default: return "file system type " + std::to_string(s.f_type);
    }
}

}  // namespace quorvel::kill_check

int main(int argc, char** argv) {
    return quorvel::kill_check::Main(argc > 0 ? argv[0] : "quorvel_kill_check",
                                     std::vector<std::string>(argv + (argc > 0), argv + argc));
}
