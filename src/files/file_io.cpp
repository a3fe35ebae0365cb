// SPDX-License-Identifier: MIT
#include "files/file_io.hpp"
#include "files/file_io_internal.hpp"
#include "files/temp_name.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace quorvel {

namespace {

// A signal may interrupt a call that has done nothing yet; those are simply
// made again. close is the exception: Linux releases the descriptor even when
// close reports EINTR, so a retry could close a descriptor opened meanwhile.
// Our writers fsync before closing, so an interrupted close loses nothing.
int PosixOpen(const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t PosixRead(int fd, void* buf, std::size_t count) {
    ssize_t n;
    do n = ::read(fd, buf, count);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t PosixWrite(int fd, const void* buf, std::size_t count) {
    ssize_t n;
    do n = ::write(fd, buf, count);
    while (n < 0 && errno == EINTR);
    return n;
}

int PosixFsync(int fd) {
    int rc;
    do rc = ::fsync(fd);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int PosixClose(int fd) {
    const int rc = ::close(fd);
    return (rc < 0 && errno == EINTR) ? 0 : rc;
}

int PosixRename(const char* from, const char* to) { return ::rename(from, to); }
int PosixUnlink(const char* path) { return ::unlink(path); }
int PosixLink(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    return ::linkat(from_dir, from, to_dir, to, flags);
}

// These only look or set and have done nothing when interrupted, so they are
// made again too.
int PosixStat(const char* path, struct stat* st) {
    int rc;
    do rc = ::stat(path, st);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int PosixLstat(const char* path, struct stat* st) {
    int rc;
    do rc = ::lstat(path, st);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int PosixFstat(int fd, struct stat* st) {
    int rc;
    do rc = ::fstat(fd, st);
    while (rc < 0 && errno == EINTR);
    return rc;
}

ssize_t PosixReadlink(const char* path, char* buf, std::size_t size) {
    ssize_t n;
    do n = ::readlink(path, buf, size);
    while (n < 0 && errno == EINTR);
    return n;
}

int PosixFchmod(int fd, mode_t mode) {
    int rc;
    do rc = ::fchmod(fd, mode);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int PosixFchown(int fd, uid_t uid, gid_t gid) {
    int rc;
    do rc = ::fchown(fd, uid, gid);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int PosixFaccessat(int dir, const char* path, int mode, int flags) {
    int rc;
    do rc = ::faccessat(dir, path, mode, flags);
    while (rc < 0 && errno == EINTR);
    return rc;
}

// F_GETFL and F_SETFL never wait, so never see EINTR.
int PosixFcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }
// An interrupted poll is left to its callers: a retry would start its timeout afresh.
int PosixPoll(struct pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }

constexpr FileOps kPosixOps{PosixOpen,   PosixRead,   PosixWrite,     PosixFsync, PosixClose, PosixRename,
                            PosixUnlink, PosixLink,   PosixStat,      PosixLstat, PosixFstat, PosixReadlink,
                            PosixFchmod, PosixFchown, PosixFaccessat, PosixFcntl, PosixPoll};

constexpr int kMaxSymlinkHops = 40;  // as the kernel's own limit
constexpr int kMaxTempAttempts = 100;
// How long a FIFO that nobody writes to yet is given for its writer to open it.
constexpr int kFifoWriterWaitMs = 1000;

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

std::string ModeText(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// What kind of thing a file that is not a regular file is, for a message.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

int Fail(IoResult& r, int error, std::string detail = {}) {
    r.error = error;
    r.detail = std::move(detail);
    return 0;
}

// The same for a read, which reports a failure as -1.
std::ptrdiff_t ReadFailed(IoResult& r, int error, std::string detail = {}) {
    Fail(r, error, std::move(detail));
    return -1;
}

// The kernel follows a symbolic link in a sticky world-writable folder (such
// as /tmp) only for the link's owner or the folder's owner, so that nobody can
// plant a link there that sends another user's writes elsewhere. A save reads
// links itself, so it applies the same rule.
int CheckLinkMayBeFollowed(const std::string& link, const struct stat& link_st, const FileOps& ops, IoResult& r) {
    const std::string dir = DirName(link);
    struct stat dir_st {};
    if (ops.stat(dir.c_str(), &dir_st) != 0) return Fail(r, errno);
    const bool sticky_shared = (dir_st.st_mode & S_ISVTX) && (dir_st.st_mode & S_IWOTH);
    if (!sticky_shared || link_st.st_uid == ::geteuid() || link_st.st_uid == dir_st.st_uid) return 1;
    return Fail(r, EACCES,
                Quoted(link) + " is a symbolic link in the shared folder " + Quoted(dir) +
                    " that belongs to another user (uid " + std::to_string(link_st.st_uid) +
                    "); it is not followed, and nothing was written");
}

// Follows a chain of symbolic links to the name that a save must replace, so
// the links stay links. A dangling link gives the name it points to, which the
// save then creates. *exists tells whether that name is there now.
int ResolveTarget(const std::string& path, std::string& target, struct stat& st, bool& exists, const FileOps& ops,
                  IoResult& r) {
    std::string p = path;
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        if (ops.lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return Fail(r, errno);
            target = p;
            exists = false;
            return 1;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = p;
            exists = true;
            return 1;
        }
        if (!CheckLinkMayBeFollowed(p, st, ops, r)) return 0;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ops.readlink(p.c_str(), link.data(), link.size());
        if (n < 0) return Fail(r, errno);
        if (static_cast<std::size_t>(n) >= link.size()) return Fail(r, ENAMETOOLONG);  // grew meanwhile
        link.resize(static_cast<std::size_t>(n));
        p = (!link.empty() && link[0] == '/') ? link : JoinPath(DirName(p), link);
    }
    return Fail(r, ELOOP);
}

// This machine, as a temporary file's name carries it.
std::uint32_t HostTag() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return detail::HostTagOf(host);
}

// A name nobody else picks (O_EXCL or link's EEXIST catches the rare clash),
// which tells whose it is.
std::string TempName(const std::string& dir) {
    thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32));
    return JoinPath(dir, detail::TempFileName(HostTag(), ::getpid(), rng()));
}

// A save killed in the instant between naming its file and the rename (no
// handler can catch SIGKILL) leaves the named file behind. The next save into
// the folder removes such files of this machine whose process is gone.
// Only a clean-up: a folder that cannot be listed costs the save nothing, so
// opendir and readdir are not among the calls a test makes fail.
void RemoveLeftovers(const std::string& dir, const FileOps& ops) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::uint32_t host = HostTag();
    while (const dirent* e = ::readdir(d)) {
        const long long pid = detail::LeftoverOwner(e->d_name, host, ::getpid());
        if (pid == 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive (or not ours to ask)
        ops.unlink(JoinPath(dir, e->d_name).c_str());
    }
    ::closedir(d);
}

// While a save's temporary file has a name, SIGINT, SIGTERM and SIGHUP remove
// it before the signal takes its usual course. One save at a time: the editor
// and the command-line tool save from one thread. (SIGKILL cannot be caught;
// that is why the file has no name for as long as the file system allows.)
// sigaction stays a direct call: the handler cannot reach a FileOps, and a
// handler that cannot be installed only loses this extra clean-up.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_temp_name[4096];
volatile sig_atomic_t g_temp_named = 0;
struct sigaction g_old_actions[std::size(kCleanupSignals)];
bool g_installed[std::size(kCleanupSignals)];

void RemoveTempThenRaise(int sig) {
    if (g_temp_named) ::unlink(g_temp_name);
    g_temp_named = 0;
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (kCleanupSignals[i] == sig) ::sigaction(sig, &g_old_actions[i], nullptr);
    }
    ::raise(sig);  // delivered as before once this handler returns
}

struct TempNameGuard {
    TempNameGuard() = default;
    TempNameGuard(const TempNameGuard&) = delete;
    TempNameGuard& operator=(const TempNameGuard&) = delete;
    ~TempNameGuard() { Disarm(); }

    // The handlers go in before the file has a name, so that naming it later
    // costs no system call (a kill in between would leave the name behind).
    void Install() {
        if (armed) return;
        armed = true;
        struct sigaction action {};
        action.sa_handler = RemoveTempThenRaise;
        sigemptyset(&action.sa_mask);
        for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
            struct sigaction old {};
            if (::sigaction(kCleanupSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
            g_installed[i] = ::sigaction(kCleanupSignals[i], &action, &g_old_actions[i]) == 0;
        }
    }
    void Name(const std::string& name) {
        if (name.size() >= sizeof g_temp_name) return;  // beyond any real path
        g_temp_named = 0;
        std::memcpy(g_temp_name, name.c_str(), name.size() + 1);
        g_temp_named = 1;
    }
    void Disarm() {
        if (!armed) return;
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
            if (g_installed[i]) ::sigaction(kCleanupSignals[i], &g_old_actions[i], nullptr);
            g_installed[i] = false;
        }
        g_temp_named = 0;
        armed = false;
    }
    bool armed = false;
};

bool TmpfileUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The new file of a save: descriptor, and its name once it has one.
struct TempFile {
    int fd = -1;
    std::string name;
    bool unnamed = false;
};

// Opens the new file in dir: unnamed (O_TMPFILE) where the file system allows
// it, else under a fresh hidden name.
int CreateTemp(const std::string& dir, bool try_unnamed, TempFile& t, TempNameGuard& guard, const FileOps& ops,
               IoResult& r) {
    if (try_unnamed) {
        t.fd = ops.open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (t.fd >= 0) {
            t.unnamed = true;
            return 1;
        }
        if (!TmpfileUnsupported(errno)) return Fail(r, errno);
    }
    int error = 0;
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        t.name = TempName(dir);
        t.fd = ops.open(t.name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (t.fd >= 0) {
            guard.Name(t.name);
            return 1;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    t.name.clear();
    return Fail(r, error);
}

// Gives an unnamed file a name beside its target. 1 done; 0 failed (reason in
// r); -1 this system cannot name it (no /proc and no privilege for AT_EMPTY_PATH).
int NameTemp(const std::string& dir, TempFile& t, TempNameGuard& guard, const FileOps& ops, IoResult& r) {
    const std::string self = "/proc/self/fd/" + std::to_string(t.fd);
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        const std::string name = TempName(dir);
        int rc = ops.link(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) rc = ops.link(t.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (rc == 0) {
            t.name = name;
            guard.Name(name);
            return 1;
        }
        if (errno == EEXIST) continue;
        if (errno == ENOENT || errno == EPERM) return -1;
        return Fail(r, errno);
    }
    return Fail(r, EEXIST);
}

// Gives the new file the old one's owner, group and permission bits (less
// setuid, setgid and sticky). A new owner is allowed only where the process
// may give it; otherwise the save is refused rather than handing the file
// to whoever saves it.
int KeepOwnerAndMode(int fd, const std::string& target, const struct stat& old, const FileOps& ops, IoResult& r) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (ops.fchown(fd, old.st_uid, old.st_gid) != 0) {
            const int error = errno;
            return Fail(r, error,
                        Quoted(target) + " belongs to uid " + std::to_string(old.st_uid) + ", gid " +
                            std::to_string(old.st_gid) + "; the new file could not keep that owner (" +
                            std::generic_category().message(error) + "), so it was not replaced");
        }
    }
    if (ops.fchmod(fd, old.st_mode & 0777) != 0) return Fail(r, errno);
    return 1;
}

// Checks made before anything is created: what path names, and whether it may
// be replaced. Fills target, the old file's status and whether it exists.
int CheckTarget(const std::string& path, const Inputs& inputs, std::string& target, struct stat& st, bool& exists,
                const FileOps& ops, IoResult& r) {
    if (path.empty()) return Fail(r, ENOENT);
    if (!ResolveTarget(path, target, st, exists, ops, r)) return 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(r, EISDIR);
    // A rename would put a regular file in place of a device or a pipe.
    if (exists && !S_ISREG(st.st_mode)) {
        return Fail(r, ENOTSUP, Quoted(target) + " is " + KindOf(st.st_mode) + ", not a regular file; not replaced");
    }
    const auto slash = target.rfind('/');
    if (slash != std::string::npos && slash + 1 == target.size()) return Fail(r, ENOENT);
    if (!exists) return 1;
    const FileId id{st.st_dev, st.st_ino, true};
    for (const NamedInput& input : inputs) {
        if (input.id == id) {
            return Fail(
                r, EEXIST,
                "it is the same file as the " + input.what + " " + Quoted(input.name) + "; nothing was written");
        }
    }
    // A file its owner made read-only is kept. Checked with the effective ids,
    // so root still may; other refusals (a read-only mount) show at the create.
    if (ops.faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        return Fail(r, EACCES,
                    Quoted(target) + " is write-protected (mode " + ModeText(st.st_mode) + "); not replaced");
    }
    return 1;
}

}  // namespace

const FileOps& PosixFileOps() { return kPosixOps; }

FileId IdentityOf(const std::string& path, const FileOps& ops) {
    struct stat st {};
    if (path.empty() || ops.stat(path.c_str(), &st) != 0) return {};
    return FileId{st.st_dev, st.st_ino, true};
}

std::string IoResult::Reason() const {
    if (!detail.empty()) return detail;
    if (error == 0) return {};
    return std::generic_category().message(error);
}

// ---- inputs --------------------------------------------------------------------

namespace {

// Once a FIFO has a writer, its reads may wait. When the flags cannot be had,
// they are left as they are (the reads then wait in poll): -1 taken for flags
// would switch on every other one.
void MakeBlocking(int fd, const FileOps& ops) {
    const int flags = ops.fcntl(fd, F_GETFL, 0);
    if (flags != -1) ops.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

InputFile::~InputFile() {
    if (owned && fd >= 0) ops->close(fd);
}

int InputFile::Open(const std::string& path, InputKinds kinds, IoResult& r, const FileOps& file_ops) {
    ops = &file_ops;
    name = path;
    if (path.empty()) return Fail(r, ENOENT);
    auto allowed = [kinds](mode_t mode) {
        return S_ISREG(mode) || (S_ISFIFO(mode) && kinds == InputKinds::kFilesAndPipes);
    };
    auto refuse = [&r](mode_t mode) {
        return Fail(r, S_ISDIR(mode) ? EISDIR : EINVAL,
                    S_ISDIR(mode) ? std::string() : std::string("it is ") + KindOf(mode) + ", not a regular file");
    };
    // Looked at before it is opened: opening some devices already does something.
    struct stat st {};
    if (ops->stat(path.c_str(), &st) == 0 && !allowed(st.st_mode)) return refuse(st.st_mode);
    const int f = ops->open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (f < 0) return Fail(r, errno);
    if (ops->fstat(f, &st) != 0) {
        const int error = errno;
        ops->close(f);
        return Fail(r, error);
    }
    if (!allowed(st.st_mode)) {  // replaced since it was looked at
        ops->close(f);
        return refuse(st.st_mode);
    }
    fd = f;
    owned = true;
    probe_writer = S_ISFIFO(st.st_mode);
    r.id = FileId{st.st_dev, st.st_ino, true};
    if (S_ISREG(st.st_mode)) r.size = st.st_size;
    return 1;
}

void InputFile::Adopt(int descriptor, const FileOps& file_ops) {
    ops = &file_ops;
    fd = descriptor;
    owned = false;
    probe_writer = false;
}

std::ptrdiff_t InputFile::Read(void* buf, std::size_t len, IoResult& r) {
    // The first read of a FIFO, made without blocking, tells whether anybody
    // writes to it: a read of nothing means that nobody holds it open for
    // writing. A writer started at the same moment (`producer > fifo &`) may
    // not have opened it yet, so it gets a short while to do so.
    bool waited = false, writer_came = false;
    for (;;) {
        const ssize_t n = ops->read(fd, buf, len);
        const int error = errno;
        if (n > 0 && static_cast<std::size_t>(n) > len) return ReadFailed(r, EIO);  // a count that makes no sense
        if (n == 0 && probe_writer && !waited) {
            waited = true;
            // Data, or a writer that came and went, ends the wait; so does the time.
            pollfd p{fd, POLLIN, 0};
            const int ready = ops->poll(&p, 1, kFifoWriterWaitMs);
            if (ready < 0 && errno != EINTR) return ReadFailed(r, errno);
            writer_came = ready > 0;
            continue;
        }
        if (n >= 0) {
            if (probe_writer) {
                probe_writer = false;
                if (n == 0 && !writer_came) {
                    return ReadFailed(r, ENXIO, "it is a FIFO (named pipe) that nobody is writing to");
                }
                MakeBlocking(fd, *ops);
            }
            return n;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) return ReadFailed(r, error);
        if (probe_writer) {
            // A writer is there and has not written yet: wait for it from now on.
            probe_writer = false;
            MakeBlocking(fd, *ops);
            continue;
        }
        // A descriptor we were handed in non-blocking mode: wait until it has data.
        pollfd p{fd, POLLIN, 0};
        if (ops->poll(&p, 1, -1) < 0 && errno != EINTR) return ReadFailed(r, errno);
    }
}

namespace detail {

int OpenInputOrStandardInput(const std::string& path, InputKinds kinds, InputFile& in, IoResult& r,
                             const FileOps& ops) {
    if (path != kStandardStream) return in.Open(path, kinds, r, ops);
    in.Adopt(STDIN_FILENO, ops);
    struct stat st {};
    if (ops.fstat(STDIN_FILENO, &st) == 0) {
        r.id = FileId{st.st_dev, st.st_ino, true};
        if (S_ISREG(st.st_mode)) r.size = st.st_size;
    }
    return 1;
}

bool LargerThan(const InputFile& in, std::size_t cap, const IoResult&, const FileOps& ops) {
    struct stat st {};
    return ops.fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(cap);
}

}  // namespace detail

// ---- the safe save -------------------------------------------------------------

int WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, IoResult* result, const FileOps& ops,
                    const Inputs& inputs) {
    IoResult local;
    IoResult& r = ClearedResult(result, local);

    std::string target;
    struct stat st {};
    bool exists = false;
    if (!CheckTarget(path, inputs, target, st, exists, ops, r)) return 0;
    const std::string dir = DirName(target);

    RemoveLeftovers(dir, ops);
    TempNameGuard guard;
    guard.Install();
    TempFile t;
    auto abandon = [&](int error, std::string detail = {}) {
        if (t.fd >= 0) ops.close(t.fd);
        t.fd = -1;
        if (!t.name.empty()) ops.unlink(t.name.c_str());
        t.name.clear();
        guard.Disarm();
        return Fail(r, error, std::move(detail));
    };

    for (bool try_unnamed = true;; try_unnamed = false) {
        t = TempFile{};
        if (!CreateTemp(dir, try_unnamed, t, guard, ops, r)) return 0;
        if (exists && !KeepOwnerAndMode(t.fd, target, st, ops, r)) return abandon(r.error, r.detail);

        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::size_t left = bytes.size() - done;
            const ssize_t n = ops.write(t.fd, bytes.data() + done, left);
            if (n < 0) return abandon(errno);
            // No progress (or a count that makes no sense) would loop for ever.
            if (n == 0 || static_cast<std::size_t>(n) > left) return abandon(EIO);
            done += static_cast<std::size_t>(n);
        }
        r.bytes = done;
        if (ops.fsync(t.fd) != 0) return abandon(errno);
        if (!t.unnamed) break;
        const int named = NameTemp(dir, t, guard, ops, r);
        if (named == 1) break;
        if (named == 0) return abandon(r.error, r.detail);
        abandon(0);  // cannot be named here: write it again under a name
        r = IoResult{};
        guard.Install();
    }
    const int closed = ops.close(t.fd);
    t.fd = -1;
    if (closed != 0) return abandon(errno);
    if (ops.rename(t.name.c_str(), target.c_str()) != 0) return abandon(errno);
    guard.Disarm();

    // Makes the rename itself durable. The new file is in place already; but
    // until the directory is synced the save is not safe, so a failure here
    // is reported (the caller keeps its modified flag). File systems that
    // cannot sync a directory say EINVAL: nothing more can be done there.
    const int dfd = ops.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dfd < 0) return Fail(r, errno);
    const int synced = ops.fsync(dfd);
    const int sync_error = errno;
    ops.close(dfd);
    if (synced != 0 && sync_error != EINVAL) return Fail(r, sync_error);
    return 1;
}

}  // namespace quorvel
