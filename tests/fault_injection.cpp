// SPDX-License-Identifier: MIT
#include "fault_injection.hpp"

#include <cerrno>

namespace quorvel::test {
namespace {

// True when this call (of the kind named) must fail; errno is then set.
bool Fails(const char* call) {
    if (!detail::PlannedToFail(call)) return false;
    errno = detail::PlannedError();
    return true;
}

int Open(const char* path, int flags, mode_t mode) {
    return Fails("open") ? -1 : PosixFileOps().open(path, flags, mode);
}
ssize_t Read(int fd, void* buf, std::size_t n) { return Fails("read") ? -1 : PosixFileOps().read(fd, buf, n); }
ssize_t Write(int fd, const void* buf, std::size_t n) {
    if (Fails("write")) return -1;
    return PosixFileOps().write(fd, buf, n);
}
int Fsync(int fd) { return Fails("fsync") ? -1 : PosixFileOps().fsync(fd); }
int Close(int fd) {
    // A failed close has still released the descriptor.
    const bool fail = Fails("close");
    const int rc = PosixFileOps().close(fd);
    return fail ? -1 : rc;
}
int Rename(const char* from, const char* to) { return Fails("rename") ? -1 : PosixFileOps().rename(from, to); }
// Removing a temporary file is the clean-up after a failure; it is left out
// of the count so that a persistent fault still shows whether it happens.
int Unlink(const char* path) { return PosixFileOps().unlink(path); }

int Link(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    return Fails("link") ? -1 : PosixFileOps().link(from_dir, from, to_dir, to, flags);
}

int Stat(const char* path, struct stat* st) { return Fails("stat") ? -1 : PosixFileOps().stat(path, st); }
int Lstat(const char* path, struct stat* st) { return Fails("lstat") ? -1 : PosixFileOps().lstat(path, st); }
int Fstat(int fd, struct stat* st) { return Fails("fstat") ? -1 : PosixFileOps().fstat(fd, st); }
ssize_t Readlink(const char* path, char* buf, std::size_t size) {
    return Fails("readlink") ? -1 : PosixFileOps().readlink(path, buf, size);
}
int Fchmod(int fd, mode_t mode) { return Fails("fchmod") ? -1 : PosixFileOps().fchmod(fd, mode); }
int Fchown(int fd, uid_t uid, gid_t gid) { return Fails("fchown") ? -1 : PosixFileOps().fchown(fd, uid, gid); }
int Faccessat(int dir, const char* path, int mode, int flags) {
    return Fails("faccessat") ? -1 : PosixFileOps().faccessat(dir, path, mode, flags);
}
int Fcntl(int fd, int cmd, int arg) { return Fails("fcntl") ? -1 : PosixFileOps().fcntl(fd, cmd, arg); }
int Poll(struct pollfd* fds, nfds_t count, int timeout_ms) {
    return Fails("poll") ? -1 : PosixFileOps().poll(fds, count, timeout_ms);
}

const FileOps kFaulty{Open,  Read,  Write,    Fsync,  Close,  Rename,    Unlink, Link, Stat,
                      Lstat, Fstat, Readlink, Fchmod, Fchown, Faccessat, Fcntl,  Poll};

}  // namespace

const FileOps& FaultyFileOps(const FaultPlan& plan) {
    detail::StartPlan(plan);
    return kFaulty;
}

}  // namespace quorvel::test
