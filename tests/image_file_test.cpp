// SPDX-License-Identifier: MIT
#include "files/image_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ListDir;
using test::Pattern;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

EpromImage Filled(std::uint8_t value) {
    EpromImage image;
    image.fill(value);
    return image;
}

// ---- ReadImageFile -----------------------------------------------------------

TEST(ReadImageFile, ReplacesAsManyBytesAsTheFileHolds) {
    struct Row {
        std::size_t size;
        std::size_t replaced;
        bool longer;
    };
    const Row rows[] = {{0, 0, false}, {1000, 1000, false}, {32768, 32768, false}, {40000, 32768, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE("file of " + std::to_string(row.size) + " bytes");
        TempDir dir;
        const std::string path = dir.Path("image.bin");
        const auto file = Pattern(row.size);
        WriteAll(path, file);
        EpromImage image = Filled(0xA5);
        IoResult result;
        ASSERT_EQ(ReadImageFile(path, image, &result), 1);
        EXPECT_EQ(result.bytes, row.replaced);
        EXPECT_EQ(result.longer, row.longer);
        EpromImage expected = Filled(0xA5);
        std::copy_n(file.begin(), row.replaced, expected.begin());
        EXPECT_TRUE(image == expected);
    }
}

TEST(ReadImageFile, ReadOnlyFileOpens) {
    TempDir dir;
    const std::string path = dir.Path("image.bin");
    WriteAll(path, Pattern(32768));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    FileOps ops = PosixFileOps();
    ops.open = test::RecordingOpen;  // root could open it read-write too: look at the request
    test::LastOpenFlags() = -1;
    EpromImage image = Filled(0);
    EXPECT_EQ(ReadImageFile(path, image, nullptr, ops), 1);
    EXPECT_EQ(test::LastOpenFlags() & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(test::LastOpenFlags() & (O_CREAT | O_TRUNC), 0);
    EXPECT_EQ(image[32767], Pattern(32768)[32767]);
}

ssize_t ReadThenFail(int fd, void* buf, std::size_t count) {
    static int calls = 0;
    if (calls++ % 2 == 0) return PosixFileOps().read(fd, buf, std::min<std::size_t>(count, 1000));
    errno = EIO;
    return -1;
}

TEST(ReadImageFile, FailureLeavesImageUnchanged) {
    TempDir dir;
    const std::string file = dir.Path("image.bin");
    WriteAll(file, Pattern(32768));
    FileOps failing_read = PosixFileOps();
    failing_read.read = ReadThenFail;

    struct Row {
        const char* name;
        std::string path;
        const FileOps& ops;
        int error;
    };
    const Row rows[] = {
        {"Missing", dir.Path("missing.bin"), PosixFileOps(), ENOENT},
        {"Directory", dir.path, PosixFileOps(), EISDIR},
        {"ReadFailsAfterData", file, failing_read, EIO},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EpromImage image = Filled(0x3C);
        IoResult result;
        EXPECT_EQ(ReadImageFile(row.path, image, &result, row.ops), 0);
        EXPECT_EQ(result.error, row.error);
        EXPECT_FALSE(result.Reason().empty());
        EXPECT_TRUE(image == Filled(0x3C));
    }
}

// ---- SaveImageFile -----------------------------------------------------------

TEST(SaveImageFile, WritesExactlyTheImageAndClearsTheFlag) {
    TempDir dir;
    EpromImage image;
    const auto bytes = Pattern(image.size());
    std::copy(bytes.begin(), bytes.end(), image.begin());

    for (const std::size_t old_size : {std::size_t{0}, std::size_t{1000}, std::size_t{40000}}) {
        SCOPED_TRACE("over a file of " + std::to_string(old_size) + " bytes");
        const std::string path = dir.Path("image.bin");
        WriteAll(path, std::vector<std::uint8_t>(old_size, 0xEE));
        int modified = 1;
        IoResult result;
        ASSERT_EQ(SaveImageFile(path, image, modified, &result), 1);
        EXPECT_EQ(modified, 0);
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(result.bytes, 32768u);
        EXPECT_EQ(ReadAll(path), bytes);
        EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"image.bin"});

        EpromImage back = Filled(0);
        ASSERT_EQ(ReadImageFile(path, back), 1);
        EXPECT_TRUE(back == image);
    }
}

TEST(SaveImageFile, FailureKeepsTheFlag) {
    TempDir dir;
    const EpromImage image = Filled(0x11);
    for (const std::string& path : {std::string(), dir.Path("no-such-dir/image.bin"), dir.path}) {
        SCOPED_TRACE("path \"" + path + "\"");
        int modified = 1;
        IoResult result;
        EXPECT_EQ(SaveImageFile(path, image, modified, &result), 0);
        EXPECT_EQ(modified, 1);
        EXPECT_NE(result.error, 0);
        EXPECT_TRUE(ListDir(dir.path).empty());
    }
}

}  // namespace
}  // namespace quorvel
