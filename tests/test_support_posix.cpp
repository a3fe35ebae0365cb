// SPDX-License-Identifier: MIT
// The test helpers on POSIX systems.
#include "test_support.hpp"

#include <dirent.h>
#include <poll.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quorvel::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quorvel-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give back write permission first, in case a test made a directory read-only.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

WorkIn::WorkIn(const TempDir& dir, const std::string& from, const std::vector<std::string>& names) {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd failed");
    old_cwd = buf;
    for (const std::string& name : names) WriteAll(dir.Path(name), ReadAll(from + "/" + name));
    if (::chdir(dir.path.c_str()) != 0) throw std::runtime_error("cannot enter " + dir.path);
}

WorkIn::~WorkIn() {
    if (::chdir(old_cwd.c_str()) != 0) std::perror("chdir back");
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Waits for pid until deadline_ms have passed, then kills it: its status as
// RunProgram and InChild report it.
int WaitWithin(pid_t pid, int deadline_ms) {
    int status = 0;
    for (int waited = 0;; waited += 10) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (waited >= deadline_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kHung;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Place(int fd, int where) {
    if (fd == kClosed)
        close(where);
    else if (fd >= 0)
        dup2(fd, where);
}

}  // namespace

CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const Redirect& redirect, const std::string& input) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        Place(redirect.in, 0);
        Place(redirect.out, 1);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::size_t written = 0;
    CliRun run;
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (input.empty()) {
        close(in[1]);
        fds[0].fd = -1;
    }
    bool hung = false;
    while (fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (poll(fds, 3, 30000) <= 0) {
            hung = true;
            break;
        }
        if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n <= 0 || written == input.size()) {
                close(in[1]);
                fds[0].fd = -1;
            }
        }
        for (int i : {1, 2}) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[65536];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    (i == 1 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        }
    }
    for (int i : {0, 1, 2}) {
        if (fds[i].fd >= 0) close(fds[i].fd);
    }
    run.status = WaitWithin(pid, hung ? 0 : 30000);
    return run;
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

HeldLikeALiveSave::HeldLikeALiveSave(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return;
    }
    handle = fd;
}

HeldLikeALiveSave::~HeldLikeALiveSave() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

int InChild(int (*body)(void*), void* arg, int seconds, uid_t uid, gid_t gid) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (gid != static_cast<gid_t>(-1) && (setgroups(0, nullptr) != 0 || setgid(gid) != 0)) _exit(255);
        if (uid != static_cast<uid_t>(-1) && setuid(uid) != 0) _exit(255);
        _exit(body(arg));
    }
    return WaitWithin(pid, seconds * 1000);
}

}  // namespace quorvel::test
