// SPDX-License-Identifier: MIT
#include "files/image_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "fault_injection.hpp"
#include "file_test_support.hpp"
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

// A file its owner made read-only is opened all the same: an input is only
// ever opened for reading (root could open it for writing too, so the calls
// are looked at, not the outcome).
TEST(ReadImageFile, ReadOnlyFileOpens) {
    TempDir dir;
    const std::string path = dir.Path("image.bin");
    WriteAll(path, Pattern(32768));
    ASSERT_TRUE(test::SetReadOnly(path, true));
    EpromImage image = Filled(0);
    EXPECT_EQ(ReadImageFile(path, image, nullptr, test::FaultyFileOps({})), 1);
    const std::set<std::string> calls(test::CallsLogged().begin(), test::CallsLogged().end());
    EXPECT_EQ(calls, (std::set<std::string>{"open_input", "read", "close"}));
    EXPECT_EQ(image[32767], Pattern(32768)[32767]);
    EXPECT_TRUE(test::IsReadOnly(path));
}

int ReadThenFail(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    static int calls = 0;
    if (calls++ % 2 == 0) return SystemFileOps().read(h, buf, std::min<std::size_t>(len, 1000), got, first_of_pipe);
    return test::kIoError;
}

TEST(ReadImageFile, FailureLeavesImageUnchanged) {
    TempDir dir;
    const std::string file = dir.Path("image.bin");
    WriteAll(file, Pattern(32768));
    FileOps failing_read = SystemFileOps();
    failing_read.read = ReadThenFail;

    struct Row {
        const char* name;
        std::string path;
        const FileOps& ops;
        int error;
    };
    const Row rows[] = {
        {"Missing", dir.Path("missing.bin"), SystemFileOps(), test::kFileNotFound},
        {"Directory", dir.path, SystemFileOps(), EISDIR},
        {"ReadFailsAfterData", file, failing_read, test::kIoError},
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

// The bytes a text-mode stream would change (LF to CR LF, CR LF to LF, 0x1A
// taken as the end of the file) go to the file and back unchanged.
TEST(SaveImageFile, LineEndAndEndOfFileBytesSurviveARoundTrip) {
    TempDir dir;
    const std::string path = dir.Path("image.bin");
    EpromImage image = Filled(0x0A);
    const std::uint8_t runs[][3] = {{0x1A, 0x1A, 0x1A}, {0x0D, 0x0A, 0x1A}, {0x0D, 0x0D, 0x0A}, {0x1A, 0x0A, 0x0D}};
    const std::size_t at[] = {0, 1000, 0x3FFF, image.size() - 3};
    for (std::size_t i = 0; i < 4; ++i) std::copy_n(runs[i], 3, image.begin() + at[i]);
    int modified = 1;
    ASSERT_EQ(SaveImageFile(path, image, modified), 1);
    EXPECT_EQ(ReadAll(path), std::vector<std::uint8_t>(image.begin(), image.end()));
    EpromImage back = Filled(0);
    IoResult result;
    ASSERT_EQ(ReadImageFile(path, back, &result), 1);
    EXPECT_EQ(result.bytes, image.size());
    EXPECT_FALSE(result.longer);
    EXPECT_TRUE(back == image);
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
