// SPDX-License-Identifier: MIT
// quorvel-cli's standard descriptors on POSIX systems: the bytes pass as
// they are and a terminal takes UTF-8, so the streams need nothing done.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/cli_support.hpp"

namespace quorvel::cli {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void PrepareStandardStreams() {}

}  // namespace quorvel::cli
