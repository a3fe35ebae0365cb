// SPDX-License-Identifier: MIT
// The verbs of file_system.hpp on POSIX systems (Linux first).
//
// What only this system does, all of it here:
// - a save's new file is unnamed (O_TMPFILE) while it is written, and named
//   with linkat only when complete, so that a kill leaves at most a complete
//   file, for an instant;
// - the folder is held open and every name is relative to it, so that a save
//   works for any path the system accepts for the target itself;
// - symbolic links at the target are followed (under the kernel's rule for
//   sticky world-writable folders), and the new file keeps the old one's
//   owner, group and permission bits;
// - while a temporary file has a name, SIGINT, SIGTERM and SIGHUP remove it
//   before the signal takes its usual course; they are blocked over every
//   call that gives or takes that name, so that none falls in between;
// - a temporary file is locked (flock) for as long as its save lives, which
//   tells a later save that a file under such a name is not a leftover.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>

#include "files/file_system.hpp"

namespace quorvel {

namespace {

// A signal may interrupt a call that has done nothing yet; those are simply
// made again. close is the exception: Linux releases the descriptor even when
// close reports EINTR, so a retry could close a descriptor opened meanwhile.
template <typename Call>
auto Retried(Call call) {
    decltype(call()) rc;
    do rc = call();
    while (rc < 0 && errno == EINTR);
    return rc;
}

// errno after a failed call; never 0, which would read as success.
int Errno() { return errno != 0 ? errno : EIO; }

int Fd(Handle h) { return static_cast<int>(h); }

constexpr int kMaxSymlinkHops = 40;  // as the kernel's own limit
// How long a FIFO that nobody writes to yet is given for its writer to open it.
constexpr int kFifoWriterWaitMs = 1000;

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::kRegular;
    if (S_ISDIR(mode)) return FileKind::kDirectory;
    if (S_ISFIFO(mode)) return FileKind::kPipe;
    if (S_ISCHR(mode)) return FileKind::kCharDevice;
    if (S_ISBLK(mode)) return FileKind::kBlockDevice;
    if (S_ISSOCK(mode)) return FileKind::kSocket;
    if (S_ISLNK(mode)) return FileKind::kSymlink;
    return FileKind::kOther;
}

void FactsOf(const struct stat& st, FileFacts* f) {
    f->kind = KindOf(st.st_mode);
    f->id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
    f->size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
    f->links = static_cast<std::uint64_t>(st.st_nlink);
    const uid_t me = ::geteuid();
    f->mine = st.st_uid == me;
    f->owner_differs = st.st_uid != me || st.st_gid != ::getegid();
    f->owner = st.st_uid;
    f->group = st.st_gid;
    f->mode = st.st_mode & 07777;
    // "mode 0644": the bits in octal as chmod takes them.
    f->protection = "mode 0000";
    for (int digit = 0; digit < 4; ++digit) {
        f->protection[5 + digit] = static_cast<char>('0' + ((f->mode >> (3 * (3 - digit))) & 07u));
    }
}

// ---- inputs ----------------------------------------------------------------------

int OpenInput(const char* path, bool pipes_too, Handle* h, FileFacts* facts) {
    *h = kNoHandle;
    if (*path == '\0') return ENOENT;
    auto allowed = [pipes_too](mode_t mode) { return S_ISREG(mode) || (S_ISFIFO(mode) && pipes_too); };
    // Looked at before it is opened: opening some devices already does something.
    // The facts are those of the open file, or of what was looked at where it
    // was not opened.
    struct stat st {};
    const bool looked = Retried([&] { return ::stat(path, &st); }) == 0;
    if (looked && !allowed(st.st_mode)) {
        FactsOf(st, facts);
        return 0;
    }
    const int fd = Retried([&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        const int error = Errno();
        if (looked) FactsOf(st, facts);
        return error;
    }
    if (Retried([&] { return ::fstat(fd, &st); }) != 0) {
        const int error = Errno();
        ::close(fd);
        return error;
    }
    FactsOf(st, facts);
    if (!allowed(st.st_mode)) {  // replaced since it was looked at
        ::close(fd);
        return 0;
    }
    *h = fd;
    return 0;
}

int StandardStream(int which, Handle* h, FileFacts* facts) {
    const int fd = which == 0 ? STDIN_FILENO : STDOUT_FILENO;
    *h = fd;
    struct stat st {};
    if (Retried([&] { return ::fstat(fd, &st); }) == 0) FactsOf(st, facts);
    return 0;
}

// Once a FIFO has a writer, its reads may wait. When the flags cannot be had,
// they are left as they are (the reads then wait in poll): -1 taken for flags
// would switch on every other one.
void MakeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The first read of a FIFO, made without blocking, tells whether anybody
// writes to it: a read of nothing means that nobody holds it open for
// writing. A writer started at the same moment (`producer > fifo &`) may not
// have opened it yet, so it gets a short while to do so. An interrupted poll
// is taken as a wake-up: a retry would start its timeout afresh.
int Read(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    const int fd = Fd(h);
    *got = 0;
    bool probe = first_of_pipe, waited = false, writer_came = false;
    for (;;) {
        const ssize_t n = Retried([&] { return ::read(fd, buf, len); });
        const int error = Errno();
        if (n == 0 && probe && !waited) {
            waited = true;
            // Data, or a writer that came and went, ends the wait; so does the time.
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, kFifoWriterWaitMs);
            if (ready < 0 && errno != EINTR) return Errno();
            writer_came = ready > 0;
            continue;
        }
        if (n >= 0) {
            if (probe) {
                if (n == 0 && !writer_came) return kNoWriter;
                MakeBlocking(fd);
            }
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) return error;
        if (probe) {
            // A writer is there and has not written yet: wait for it from now on.
            probe = false;
            MakeBlocking(fd);
            continue;
        }
        // A descriptor we were handed in non-blocking mode: wait until it has data.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return Errno();
    }
}

int Identify(const char* path, FileFacts* facts) {
    if (*path == '\0') return ENOENT;
    struct stat st {};
    if (Retried([&] { return ::stat(path, &st); }) != 0) return Errno();
    FactsOf(st, facts);
    return 0;
}

// ---- the target --------------------------------------------------------------------

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The kernel follows a symbolic link in a sticky world-writable folder (such
// as /tmp) only for the link's owner or the folder's owner, so that nobody can
// plant a link there that sends another user's writes elsewhere. A save reads
// links itself, so it applies the same rule.
int CheckLinkMayBeFollowed(const std::string& link, const struct stat& link_st, SaveTarget* t) {
    const std::string dir = DirName(link);
    struct stat dir_st {};
    if (Retried([&] { return ::stat(dir.c_str(), &dir_st); }) != 0) return Errno();
    const bool sticky_shared = (dir_st.st_mode & S_ISVTX) && (dir_st.st_mode & S_IWOTH);
    if (!sticky_shared || link_st.st_uid == ::geteuid() || link_st.st_uid == dir_st.st_uid) return 0;
    t->refused_link = link;
    t->refused_link_folder = dir;
    t->refused_link_owner = link_st.st_uid;
    return EACCES;
}

// Follows a chain of symbolic links to the name that a save must replace, so
// the links stay links. A dangling link gives the name it points to, which the
// save then creates.
int ResolveTarget(const char* path, std::string& target, struct stat& st, bool& exists, SaveTarget* t) {
    std::string p = path;
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        if (Retried([&] { return ::lstat(p.c_str(), &st); }) != 0) {
            if (errno != ENOENT) return Errno();
            target = p;
            exists = false;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = p;
            exists = true;
            return 0;
        }
        if (const int refused = CheckLinkMayBeFollowed(p, st, t)) return refused;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = Retried([&] { return ::readlink(p.c_str(), link.data(), link.size()); });
        if (n < 0) return Errno();
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;  // grew meanwhile
        link.resize(static_cast<std::size_t>(n));
        p = (!link.empty() && link[0] == '/') ? link : JoinPath(DirName(p), link);
    }
    return ELOOP;
}

int OpenTarget(const char* path, SaveTarget* t) {
    if (*path == '\0') return ENOENT;
    std::string target;
    struct stat st {};
    bool exists = false;
    if (const int code = ResolveTarget(path, target, st, exists, t)) return code;
    t->path = target;
    t->exists = exists;
    if (exists) FactsOf(st, &t->facts);
    // Nothing will be made for anything but a regular file: its folder is not needed.
    if (exists && !S_ISREG(st.st_mode)) return 0;
    const auto slash = target.rfind('/');
    t->name = slash == std::string::npos ? target : target.substr(slash + 1);
    t->folder = DirName(target);
    if (t->name.empty()) return ENOENT;
    // A folder this user may write but not list cannot be opened to be synced;
    // it still serves for the names.
    int dfd = Retried([&] { return ::open(t->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dfd < 0 && errno == EACCES) {
        dfd = Retried([&] { return ::open(t->folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
        if (dfd >= 0) t->folder_sync_error = EACCES;
    }
    if (dfd < 0) return Errno();
    t->folder_handle = dfd;
    // A file its owner made read-only. Checked with the effective ids, so root
    // still may; other refusals (a read-only mount) show at the create.
    if (exists && ::faccessat(dfd, t->name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        t->facts.write_protected = true;
    }
    return 0;
}

void CloseTarget(SaveTarget* t) {
    if (t->folder_handle != kNoHandle) ::close(Fd(t->folder_handle));
    t->folder_handle = kNoHandle;
}

// ---- the temporary file's name and the signals --------------------------------------

// The name the handlers remove: one save at a time, as the editor and the
// command-line tool save from one thread. sigaction stays a direct call: a
// handler that cannot be installed only loses this extra clean-up. The
// handler removes the name only while it still names the temporary file
// (g_named_fd is open on it): a signal that another thread takes, in an
// instant the hold below does not cover, can find the name not yet given or
// already given back (to the target, or to another save's file).
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_named_dir = -1;
volatile int g_named_fd = -1;
char g_named[256];
volatile sig_atomic_t g_has_name = 0;
struct sigaction g_old_actions[std::size(kCleanupSignals)];
bool g_installed[std::size(kCleanupSignals)];
// The lock of the temporary file being made: open on it until it is in place.
int g_lock_fd = -1;

void RemoveNamedThenRaise(int sig) {
    if (g_has_name) {
        struct stat by_name {
        }, by_fd{};
        if (::fstatat(g_named_dir, g_named, &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(g_named_fd, &by_fd) == 0 &&
            by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino) {
            ::unlinkat(g_named_dir, g_named, 0);
        }
    }
    g_has_name = 0;
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (kCleanupSignals[i] == sig) ::sigaction(sig, &g_old_actions[i], nullptr);
    }
    ::raise(sig);  // delivered as before once this handler returns
}

// The cleanup signals held back while a name is given or taken, then let
// through: one that came meanwhile finds the record as the files are.
struct SignalsHeld {
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kCleanupSignals) sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    sigset_t old;
};

// Called with the signals held, before the call that gives the name: fd is
// open on the file that will have it.
void RecordName(int dir, const char* name, int fd) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof g_named) return;  // beyond any name a save gives
    struct sigaction action {};
    action.sa_handler = RemoveNamedThenRaise;
    sigemptyset(&action.sa_mask);
    for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (g_installed[i]) continue;
        if (::sigaction(kCleanupSignals[i], &action, &g_old_actions[i]) != 0) continue;
        // One that was ignored stays so (it is held: none came meanwhile).
        if (g_old_actions[i].sa_handler == SIG_IGN) {
            ::sigaction(kCleanupSignals[i], &g_old_actions[i], nullptr);
        } else {
            g_installed[i] = true;
        }
    }
    g_has_name = 0;
    g_named_dir = dir;
    g_named_fd = fd;
    std::copy_n(name, length + 1, g_named);  // its length checked above
    g_has_name = 1;
}

// Called with the signals held: the name is gone (or is the target now, or
// was never given).
void ForgetName(const char* name) {
    if (!g_has_name || std::strcmp(g_named, name) != 0) return;
    g_has_name = 0;
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (g_installed[i]) ::sigaction(kCleanupSignals[i], &g_old_actions[i], nullptr);
        g_installed[i] = false;
    }
}

bool TmpfileUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Locks a new temporary file for its save, and keeps the lock on a second
// descriptor, so that the file's own can be closed (and its error seen)
// before the rename.
int LockTemp(int fd, Handle* lock) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks: the save goes on, and a later save
        // cannot tell its file from a leftover, so it leaves it.
        if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) return Errno();
    }
    const int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return Errno();
    *lock = dup;
    g_lock_fd = dup;
    return 0;
}

int CreateTemp(const SaveTarget& t, const char* name, Handle* file, Handle* lock) {
    const int dir = Fd(t.folder_handle);
    int fd;
    if (name == nullptr) {
        fd = Retried([&] { return ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
        if (fd < 0) return TmpfileUnsupported(errno) ? kUnsupported : Errno();
    } else {
        int error = 0;
        {
            SignalsHeld held;
            fd = Retried([&] { return ::openat(dir, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666); });
            error = errno;
            if (fd >= 0) RecordName(dir, name, fd);
        }
        if (fd < 0) return error == EEXIST ? kNameTaken : (error != 0 ? error : EIO);
    }
    if (const int code = LockTemp(fd, lock)) {
        ::close(fd);
        if (name != nullptr) {
            SignalsHeld held;
            // A later save took it for a leftover in the instant before it
            // was locked: the name is that save's to remove.
            if (code != EWOULDBLOCK) ::unlinkat(dir, name, 0);
            ForgetName(name);
            if (code == EWOULDBLOCK) return kNameTaken;
        }
        return code;
    }
    if (name != nullptr) {
        // Still the file that was made: a later save may have removed it
        // in that instant, and another taken the name.
        struct stat by_name {
        }, by_fd{};
        if (::fstatat(dir, name, &by_name, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(fd, &by_fd) != 0 ||
            by_name.st_dev != by_fd.st_dev || by_name.st_ino != by_fd.st_ino) {
            ::close(fd);
            ::close(Fd(*lock));
            *lock = kNoHandle;
            SignalsHeld held;
            ForgetName(name);
            return kNameTaken;
        }
    }
    if (name != nullptr) {
        SignalsHeld held;
        g_named_fd = Fd(*lock);  // open until the file is in place
    }
    *file = fd;
    return 0;
}

int NameTemp(const SaveTarget& t, Handle file, const char* name) {
    const int dir = Fd(t.folder_handle);
    int rc, error;
    {
        SignalsHeld held;
        RecordName(dir, name, g_lock_fd);
        // By the descriptor where the kernel allows it (Linux 6.10 on, for
        // the file's opener), else through /proc.
        rc = ::linkat(Fd(file), "", dir, name, AT_EMPTY_PATH);
        if (rc != 0 && (errno == ENOENT || errno == EPERM)) {
            const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
            rc = ::linkat(AT_FDCWD, self.c_str(), dir, name, AT_SYMLINK_FOLLOW);
        }
        error = errno;
        if (rc != 0) ForgetName(name);
    }
    if (rc == 0) return 0;
    if (error == EEXIST) return kNameTaken;
    // No /proc, and no privilege for AT_EMPTY_PATH.
    if (error == ENOENT || error == EPERM) return kUnsupported;
    return error != 0 ? error : EIO;
}

int KeepOwner(Handle file, const FileFacts& old) {
    const int fd = Fd(file);
    if (old.owner != ::geteuid() || old.group != ::getegid()) {
        if (Retried([&] { return ::fchown(fd, old.owner, old.group); }) != 0) return Errno();
    }
    if (Retried([&] { return ::fchmod(fd, old.mode & 0777); }) != 0) return Errno();
    return 0;
}

int Write(Handle h, const void* buf, std::size_t len, std::size_t* done) {
    *done = 0;
    const ssize_t n = Retried([&] { return ::write(Fd(h), buf, len); });
    if (n < 0) return Errno();
    *done = static_cast<std::size_t>(n);
    return 0;
}

int Flush(Handle h) {
    return Retried([&] { return ::fsync(Fd(h)); }) == 0 ? 0 : Errno();
}

// Our writers flush before closing, so an interrupted close loses nothing.
int Close(Handle h) {
    const int rc = ::close(Fd(h));
    return (rc == 0 || errno == EINTR) ? 0 : Errno();
}

int Replace(const SaveTarget& t, const char* temp) {
    const int dir = Fd(t.folder_handle);
    SignalsHeld held;
    const int rc = ::renameat(dir, temp, dir, t.name.c_str());
    const int error = Errno();
    if (rc == 0) ForgetName(temp);
    return rc == 0 ? 0 : error;
}

// File systems that cannot sync a folder say EINVAL: nothing more can be done there.
int SyncFolder(const SaveTarget& t) {
    if (t.folder_sync_error != 0) return t.folder_sync_error;
    if (Retried([&] { return ::fsync(Fd(t.folder_handle)); }) == 0 || errno == EINVAL) return 0;
    return Errno();
}

int Claim(const SaveTarget& t, const char* name, Handle* h, FileFacts* facts) {
    *h = kNoHandle;
    const int dir = Fd(t.folder_handle);
    struct stat st {};
    if (Retried([&] { return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW); }) != 0) return Errno();
    FactsOf(st, facts);
    // Only what a save of this user could have made is opened at all.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return 0;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = Retried([&] { return ::openat(dir, name, O_RDONLY | flags); });
    if (fd < 0 && errno == EACCES) fd = Retried([&] { return ::openat(dir, name, O_WRONLY | flags); });
    if (fd < 0) return Errno();
    struct stat by_fd {};
    if (::fstat(fd, &by_fd) != 0 || by_fd.st_dev != st.st_dev || by_fd.st_ino != st.st_ino) {
        ::close(fd);
        return EBUSY;  // changed while it was looked at
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a live save's (or no locks here: cannot tell)
        const int error = Errno();
        ::close(fd);
        return error;
    }
    FactsOf(by_fd, facts);
    *h = fd;
    return 0;
}

int Remove(const SaveTarget& t, const char* name, Handle) {
    SignalsHeld held;
    const int rc = ::unlinkat(Fd(t.folder_handle), name, 0);
    const int error = Errno();
    ForgetName(name);
    return rc == 0 ? 0 : error;
}

// A folder that says it is this small is read whole, in a call or two: less
// than looking for a target's sixteen names one by one, where each name that
// is not there costs a lookup (on tmpfs as much as reading a small folder).
// A larger one is left to the lookups.
constexpr off_t kListedFolderMost = 4096;

int ListNames(const SaveTarget& t, const char* prefix, std::vector<std::string>* names) {
    names->clear();
    const int dir = Fd(t.folder_handle);
    struct stat st {};
    if (::fstat(dir, &st) != 0) return Errno();
    if (st.st_size > kListedFolderMost) return kUnsupported;
    // The folder handle is used only by the calls relative to it, which its
    // position in a listing does not concern.
    if (::lseek(dir, 0, SEEK_SET) != 0) return Errno();
    const std::size_t prefix_length = std::strlen(prefix);
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t n = Retried([&] { return ::getdents64(dir, buffer, sizeof buffer); });
        if (n < 0) return Errno();
        if (n == 0) return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            if (std::strncmp(entry->d_name, prefix, prefix_length) == 0) names->emplace_back(entry->d_name);
            at += entry->d_reclen;
        }
    }
}

constexpr FileOps kPosixOps{OpenInput,  StandardStream, Read,      Identify, OpenTarget, CloseTarget,
                            CreateTemp, NameTemp,       KeepOwner, Write,    Flush,      Close,
                            Replace,    SyncFolder,     Claim,     Remove,   ListNames};

}  // namespace

const FileOps& SystemFileOps() { return kPosixOps; }

std::string SystemErrorText(int code) {
    switch (code) {
        case kUnsupported: return "not supported on this file system";
        case kNoWriter: return "nobody is writing to it";
        case kNameTaken: return std::generic_category().message(EEXIST);
        default: return std::generic_category().message(code);
    }
}

std::string HostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty() || name.front() == '/') return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

}  // namespace quorvel
