// SPDX-License-Identifier: MIT
// The one fcntl query quorvel-cli makes at start (is this standard
// descriptor open?), for Windows, whose C runtime has no fcntl. Included
// ahead of cli_support.cpp by the Windows build only.
#pragma once

#include <cerrno>
#include <io.h>

#ifndef F_GETFD
#define F_GETFD 1
#endif

inline int fcntl(int fd, int cmd) {
    if (cmd != F_GETFD) {
        errno = EINVAL;
        return -1;
    }
    if (::_get_osfhandle(fd) == -1) {  // sets errno to EBADF
        errno = EBADF;
        return -1;
    }
    return 0;
}
