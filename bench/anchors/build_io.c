/* SPDX-License-Identifier: MIT */
/* The anchor of quorvel-cli build's file work: the same files read and written
 * the same way, in plain C with nothing else. Reads the configuration file,
 * the two code images and the plan whole, lays the code images into a
 * 32,768-byte image, and saves it as a build does: a new file beside the
 * target, written, flushed to the disk, renamed over the target, and the
 * folder flushed.
 *
 * Usage: quorvel_anchor_build_io CONFIG MODEM TUNEUP PLAN OUTPUT */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kImageSize = 32768, kHalf = 16384, kMostRead = 1 << 20 };

static char g_text[kMostRead];

/* Up to max bytes of path into buf; -1 when it cannot be read. */
static long ReadFile(const char* path, char* buf, long max) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    long got = 0;
    for (;;) {
        const ssize_t n = read(fd, buf + got, (size_t)(max - got));
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0 || got + n == max) {
            got += n;
            break;
        }
        got += n;
    }
    close(fd);
    return got;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: quorvel_anchor_build_io CONFIG MODEM TUNEUP PLAN OUTPUT\n");
        return 2;
    }
    static unsigned char image[kImageSize];
    memset(image, 0xFF, sizeof image);
    if (ReadFile(argv[1], g_text, kMostRead) < 0 || ReadFile(argv[2], (char*)image, kHalf) < 0 ||
        ReadFile(argv[3], (char*)image + kHalf, kHalf) < 0 || ReadFile(argv[4], g_text, kMostRead) < 0) {
        perror("quorvel_anchor_build_io: read");
        return 1;
    }
    char temp[4096];
    if (snprintf(temp, sizeof temp, "%s.tmp", argv[5]) >= (int)sizeof temp) return 1;
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, image, sizeof image) != (ssize_t)sizeof image || fsync(fd) != 0 || close(fd) != 0 ||
        rename(temp, argv[5]) != 0) {
        perror("quorvel_anchor_build_io: save");
        unlink(temp);
        return 1;
    }
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) return 1;
    close(folder);
    return 0;
}
