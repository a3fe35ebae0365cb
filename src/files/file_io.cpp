#include "files/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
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

constexpr FileOps kPosixOps{PosixOpen, PosixRead, PosixWrite, PosixFsync,
                            PosixClose, PosixRename, PosixUnlink};

constexpr int kMaxSymlinkHops = 40;  // as the kernel's own limit
constexpr int kMaxTempAttempts = 100;

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Follows a chain of symbolic links to the name that a save must replace, so
// the links stay links. A dangling link gives the name it points to, which the
// save then creates. *exists tells whether that name is there now.
int ResolveTarget(const std::string& path, std::string& target, struct stat& st, bool& exists) {
    std::string p = path;
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            target = p;
            exists = false;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = p;
            exists = true;
            return 0;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;  // grew meanwhile
        link.resize(static_cast<std::size_t>(n));
        p = (!link.empty() && link[0] == '/') ? link : JoinPath(DirName(p), link);
    }
    return ELOOP;
}

// A name nobody else picks; O_EXCL catches the rare clash.
std::string TempName(const std::string& dir) {
    thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32));
    char name[40];
    std::snprintf(name, sizeof name, ".quorvel-%016llx.tmp",
                  static_cast<unsigned long long>(rng()));
    return JoinPath(dir, name);
}

}  // namespace

const FileOps& PosixFileOps() { return kPosixOps; }

std::string IoResult::Reason() const {
    if (error == 0) return {};
    return std::generic_category().message(error);
}

int WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes,
                    IoResult* result, const FileOps& ops) {
    IoResult local;
    IoResult& r = result ? *result : local;
    r = IoResult{};
    auto fail = [&r](int error) {
        r.error = error;
        return 0;
    };

    if (path.empty()) return fail(ENOENT);
    std::string target;
    struct stat st{};
    bool exists = false;
    if (const int e = ResolveTarget(path, target, st, exists)) return fail(e);
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
    // A rename would put a regular file in place of a device or a pipe.
    if (exists && !S_ISREG(st.st_mode)) return fail(ENOTSUP);
    const auto slash = target.rfind('/');
    if (slash != std::string::npos && slash + 1 == target.size()) return fail(ENOENT);
    const std::string dir = DirName(target);

    std::string temp;
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        temp = TempName(dir);
        fd = ops.open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        error = errno;
        if (error != EEXIST) break;
    }
    if (fd < 0) return fail(error);

    auto abandon = [&](int e) {
        if (fd >= 0) ops.close(fd);
        ops.unlink(temp.c_str());
        return fail(e);
    };

    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) return abandon(errno);

    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const ssize_t n = ops.write(fd, bytes.data() + done, left);
        if (n < 0) return abandon(errno);
        // No progress (or a count that makes no sense) would loop for ever.
        if (n == 0 || static_cast<std::size_t>(n) > left) return abandon(EIO);
        done += static_cast<std::size_t>(n);
    }
    r.bytes = done;
    if (ops.fsync(fd) != 0) return abandon(errno);
    const int closed = ops.close(fd);
    fd = -1;
    if (closed != 0) return abandon(errno);
    if (ops.rename(temp.c_str(), target.c_str()) != 0) return abandon(errno);

    // Makes the rename itself durable. The new file is in place already; but
    // until the directory is synced the save is not safe, so a failure here
    // is reported (the caller keeps its modified flag). File systems that
    // cannot sync a directory say EINVAL: nothing more can be done there.
    const int dfd = ops.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dfd < 0) return fail(errno);
    const int synced = ops.fsync(dfd);
    const int sync_error = errno;
    ops.close(dfd);
    if (synced != 0 && sync_error != EINVAL) return fail(sync_error);
    return 1;
}

int ReadFilePrefix(const std::string& path, std::uint8_t* buf, std::size_t max,
                   IoResult* result, const FileOps& ops) {
    IoResult local;
    IoResult& r = result ? *result : local;
    r = IoResult{};
    const int fd = ops.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        r.error = errno;
        return 0;
    }
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ops.read(fd, buf + got, max - got);
        if (n < 0 || static_cast<std::size_t>(n) > max - got) {
            r.error = n < 0 ? errno : EIO;
            r.bytes = got;
            ops.close(fd);
            return 0;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == max) {
        // One byte more tells a file of exactly max bytes from a longer one.
        std::uint8_t probe;
        r.longer = ops.read(fd, &probe, 1) > 0;
    }
    ops.close(fd);
    r.bytes = got;
    return 1;
}

}  // namespace quorvel
