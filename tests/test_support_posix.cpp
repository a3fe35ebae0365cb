// SPDX-License-Identifier: MIT
// The test helpers on POSIX systems.
#include "test_support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "flows/fed_fifo.hpp"

namespace quorvel::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quorvel-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give back write permission first, in case a test made a directory
    // read-only. A folder that cannot be walked ends the walk, never the program.
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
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

namespace {

// In a child: takes the ids asked for, or ends it with 255.
void BecomeUser(std::uint32_t uid, std::uint32_t gid) {
    if (gid != kSameIds && (setgroups(0, nullptr) != 0 || setgid(gid) != 0)) _exit(255);
    if (uid != kSameIds && setuid(uid) != 0) _exit(255);
}

}  // namespace

bool IsRoot() { return ::geteuid() == 0; }

int InChild(int (*body)(void*), void* arg, int seconds, std::uint32_t uid, std::uint32_t gid) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        BecomeUser(uid, gid);
        _exit(body(arg));
    }
    return WaitWithin(pid, seconds * 1000);
}

ChildText TextFromChild(const std::function<std::string()>& body, int seconds, std::uint32_t uid, std::uint32_t gid) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(fds[0]);
        BecomeUser(uid, gid);
        const std::string text = body();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    ChildText got;
    // Read while it runs, so that a long text does not stall it; a hung
    // child is killed by WaitWithin, which ends the reading.
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.text.append(buf, static_cast<std::size_t>(n));
    });
    got.status = WaitWithin(pid, seconds * 1000);
    reader.join();
    close(fds[0]);
    return got;
}

Killable::Killable(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) dup2(null, fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid > 0) {
        process_ = pid;
    } else {
        start_error = errno;
    }
}

Killable::~Killable() {
    if (process_ != -1) Kill();
}

void Killable::Kill() {
    if (process_ == -1) return;
    const pid_t pid = static_cast<pid_t>(process_);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    process_ = -1;
}

const int kHangUpSignal = SIGHUP;

std::string SignalName(int sig) { return strsignal(sig); }

namespace {
volatile sig_atomic_t g_signalled = 0;
void OnSignal(int) { g_signalled = 1; }
}  // namespace

struct SignalledPipe::State {
    int fds[2] = {-1, -1};
    struct sigaction old {};
    std::thread sender;
    std::atomic<bool> wrote{false};
};

SignalledPipe::SignalledPipe() : state_(std::make_unique<State>()) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the read is interrupted
    if (sigaction(SIGUSR1, &action, &state_->old) != 0) throw std::runtime_error("sigaction");
    if (pipe(state_->fds) != 0) throw std::runtime_error("pipe");
    g_signalled = 0;
    read_end = state_->fds[0];
    const pthread_t reader = pthread_self();
    State* st = state_.get();
    st->sender = std::thread([st, reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        st->wrote = write(st->fds[1], "x", 1) == 1;
    });
}

void SignalledPipe::Finish() {
    if (state_->sender.joinable()) state_->sender.join();
}

SignalledPipe::~SignalledPipe() {
    Finish();
    sigaction(SIGUSR1, &state_->old, nullptr);
    for (int fd : state_->fds) close(fd);
}

bool SignalledPipe::signalled() const { return g_signalled == 1; }
bool SignalledPipe::wrote() const { return state_->wrote; }

SmallMount::SmallMount(const std::string& where, const char* options) : path(where) {
    mkdir(path.c_str(), 0755);
    ok = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    error = errno;
}

SmallMount::~SmallMount() {
    if (ok) umount2(path.c_str(), MNT_DETACH);
}

int SmallMount::RemountReadOnly() {
    return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 0 : errno;
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) {
        had_ = true;
        old_ = old;
    }
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

// ---- descriptors and terminals --------------------------------------------------

Descriptor::~Descriptor() {
    if (fd >= 0) close(fd);
}

Descriptor Descriptor::ToRead(const std::string& path) { return Descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

Descriptor Descriptor::ToWrite(const std::string& path) { return Descriptor(open(path.c_str(), O_WRONLY | O_CLOEXEC)); }

Descriptor Descriptor::PipeHolding(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const bool written = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fds[1]);
    if (!written) {
        close(fds[0]);
        return {};
    }
    return Descriptor(fds[0]);
}

Descriptor Descriptor::FullOutput() { return ToWrite("/dev/full"); }

Descriptor Descriptor::ReadErrorAfter(const std::string& text) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    // Raw, so that the text arrives as it is, line ends and all.
    termios raw{};
    bool ok = tcgetattr(slave, &raw) == 0;
    cfmakeraw(&raw);
    ok = ok && tcsetattr(slave, TCSANOW, &raw) == 0;
    ok = ok && write(slave, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(slave);
    if (!ok) {
        close(master);
        return {};
    }
    return Descriptor(master);
}

struct Terminal::State {
    int master = -1;
    std::thread reader;
    mutable std::mutex mutex;
    std::string shown;
};

Terminal::Terminal() : state_(std::make_unique<State>()) {
    if (openpty(&state_->master, &fd, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    // What the programs write is read at once: a full terminal would stall them.
    State* st = state_.get();
    st->reader = std::thread([st] {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(st->master, buf, sizeof buf);
            if (n <= 0 && errno == EINTR) continue;
            if (n <= 0) break;  // EIO once the other side has closed
            std::lock_guard<std::mutex> lock(st->mutex);
            st->shown.append(buf, static_cast<std::size_t>(n));
        }
    });
}

Terminal::~Terminal() {
    close(fd);
    state_->reader.join();
    close(state_->master);
}

std::vector<std::string> Terminal::Rows() const {
    // The written bytes get to the master side soon, not at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < state_->shown.size()) {
        std::size_t end = state_->shown.find('\n', start);
        if (end == std::string::npos) end = state_->shown.size();
        std::string row = state_->shown.substr(start, end - start);
        while (!row.empty() && (row.back() == '\r' || row.back() == ' ')) row.pop_back();
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

HeldOpen::HeldOpen(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) handle = fd;
}

HeldOpen::~HeldOpen() {
    if (handle != -1) close(static_cast<int>(handle));
}

// ---- a FIFO a program is feeding ------------------------------------------------

FedFifo::FedFifo(const std::string& path, const std::vector<std::uint8_t>& bytes, std::chrono::milliseconds hold)
    : path_(path) {
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
    // Read and write: opens at once, and counts as a writer.
    fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open " + path);
    if (write(static_cast<int>(fd_), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("write " + path);
    }
    closer_ = std::thread([this, hold] {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, hold, [this] { return stop_; });
        close(static_cast<int>(fd_));
        fd_ = -1;
    });
}

FedFifo::~FedFifo() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    closer_.join();
    unlink(path_.c_str());
}

long FedFifo::Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    if (fd_ < 0 || ioctl(static_cast<int>(fd_), FIONREAD, &n) != 0) return -1;
    return n;
}

}  // namespace quorvel::test
