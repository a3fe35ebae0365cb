// SPDX-License-Identifier: MIT
// The files of every kind that the file-layer tests make, and the codes and
// texts they expect, on POSIX systems.
#include "file_test_support.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvel::test {

// Makes files, links, FIFOs and sockets for the tests by calling the system directly. A failed
// system call comes back as false, zero or a marker text, so the caller has to check it. The
// classes tie a resource to an object's life: the umask is put back, the socket closed, the
// feeding thread joined. That thread starts in PipeByName's constructor and blocks until somebody
// opens the FIFO to read, so the destructor may have to play the reader.
const int kFileNotFound = ENOENT;
// A missing folder on the way gives the same code as a missing name.
const int kPathNotFound = ENOENT;
const int kIoError = EIO;
const int kDiskFull = ENOSPC;
const int kOtherDiskFull = EDQUOT;
const int kAccessDenied = EACCES;
const int kWriteProtected = EROFS;
const int kSharingViolation = kNoSuchCase;

std::string SystemText(int code) { return std::strerror(code); }

std::string WithLfEnds(std::string text) { return text; }

bool MakeDir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

bool SetReadOnly(const std::string& path, bool on) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Not a round trip for every mode: 0664 becomes 0444 when on, then 0644 when off, since only
    // the owner gets write permission back.
    const mode_t mode = on ? (st.st_mode & ~mode_t{0222}) : (st.st_mode | S_IWUSR);
    // st_mode also holds the file type, which is no part of what chmod sets.
    return ::chmod(path.c_str(), mode & 07777) == 0;
}

bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool MakeHardLink(const std::string& existing, const std::string& link) {
    return ::link(existing.c_str(), link.c_str()) == 0;
}

std::uint64_t LinkCount(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

bool MakeSymlink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

std::string LinkText(const std::string& path) {
    char buf[4096];
    // readlink writes no ending NUL, so the text's length has to come from n.
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("<not a link>") : std::string(buf, static_cast<std::size_t>(n));
}

bool IsSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool ExtendFile(const std::string& path, std::int64_t size) {
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

bool SetMode(const std::string& path, std::uint32_t mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

std::uint32_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool SetOwner(const std::string& path, std::uint32_t uid, std::uint32_t gid, bool follow) {
    return (follow ? ::chown(path.c_str(), uid, gid) : ::lchown(path.c_str(), uid, gid)) == 0;
}

Owner OwnerOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {st.st_uid, st.st_gid};
}

// umask returns the mask it replaces. The mask belongs to the whole process, so nested scopes must
// end in reverse order.
UmaskScope::UmaskScope(std::uint32_t mask) : old_(::umask(static_cast<mode_t>(mask))) {}
UmaskScope::~UmaskScope() { ::umask(static_cast<mode_t>(old_)); }

BoundSocket::BoundSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    // Set only once bind has succeeded, so ok() means bound and not merely created.
    fd_ = fd;
}

BoundSocket::~BoundSocket() {
    if (fd_ != -1) ::close(static_cast<int>(fd_));
}

PipeByName::PipeByName(const std::string& fifo_path, std::vector<std::uint8_t> bytes) : name(fifo_path) {
    ok_ = ::mkfifo(fifo_path.c_str(), 0644) == 0;
    if (!ok_) return;
    writer_ = std::thread([path = fifo_path, bytes = std::move(bytes)] {
        const int fd = ::open(path.c_str(), O_WRONLY);  // waits for the reader
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may take fewer bytes than asked: if 4 of 10 go, the next one starts at byte
            // 4 and asks for 6.
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

PipeByName::~PipeByName() {
    if (!writer_.joinable()) return;
    // A writer still waiting for its reader gets one, so that its thread ends.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    // The reading end stays open until the thread has ended, as a write to a FIFO without a reader
    // raises SIGPIPE.
    writer_.join();
    if (fd >= 0) ::close(fd);
}

}  // namespace quorvel::test
