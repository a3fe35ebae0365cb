// SPDX-License-Identifier: MIT
#include "files/report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "file_test_support.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ListDir;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        lines.push_back(text.substr(start, lf - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last LF";
    return lines;
}

// A slot as the builder leaves it: the text, its NUL, 0xFF to the slot's end.
void PutSlot(EpromImage& image, std::size_t offset, std::string_view text) {
    ASSERT_LE(text.size(), 7u);
    std::fill_n(image.begin() + offset, 8, 0xFF);
    std::copy(text.begin(), text.end(), image.begin() + offset);
    image[offset + text.size()] = 0;
}

// An image straight after a code-image load: text areas all zero.
EpromImage LoadedImage() {
    EpromImage image;
    image.fill(0xFF);
    std::fill(image.begin() + 0x3A00, image.begin() + 0x3B00, 0x00);
    std::fill(image.begin() + 0x7A00, image.begin() + 0x7B00, 0x00);
    return image;
}

EpromImage GoldenImage() {
    EpromImage image = LoadedImage();
    PutSlot(image, 0x3A00, "29.500");
    PutSlot(image, 0x3A08, "28.250");
    PutSlot(image, 0x3A10, "  12");
    PutSlot(image, 0x7A00, "29.100");
    PutSlot(image, 0x7A08, "29.100");
    PutSlot(image, 0x3A00 + 3 * 24, " 0.000");
    PutSlot(image, 0x3A08 + 3 * 24, " 0.000");
    PutSlot(image, 0x3A10 + 3 * 24, "   0");
    PutSlot(image, 0x7A00 + 3 * 24, " 0.000");
    PutSlot(image, 0x7A08 + 3 * 24, " 0.000");
    PutSlot(image, 0x3A00 + 7 * 24, "28.000");
    PutSlot(image, 0x3A08 + 7 * 24, "30.000");
    PutSlot(image, 0x3A10 + 7 * 24, "  35");
    PutSlot(image, 0x7A00 + 7 * 24, "27.000");  // the report shows the RX text, not this
    PutSlot(image, 0x7A08 + 7 * 24, "28.500");
    return image;
}

const char kGoldenReport[] =
    " File = NONAME.BIN\n"
    "\n"
    " Memory   TX Freq   RX Freq   RC Code   Tuneup Freq\n"
    " ______   _______   _______   _______   ___________\n"
    "   0      29.500    28.250      12       29.100\n"
    "   1                                           \n"
    "   2                                           \n"
    "   3       0.000     0.000       0        0.000\n"
    "   4                                           \n"
    "   5                                           \n"
    "   6                                           \n"
    "   7      28.000    30.000      35       28.500\n";

TEST(ConfigReportText, Golden) {
    const std::string text = ConfigReportText(GoldenImage(), "NONAME.BIN");
    EXPECT_EQ(text, kGoldenReport);
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "");
    for (std::size_t i = 4; i < 12; ++i) EXPECT_EQ(lines[i].size() + 1, 48u) << "line " << i + 1;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(ConfigReportText, FirstLineShowsTheNamePart) {
    struct Row {
        std::string file_name, name_part;
        std::string shown = "";  // the File line's text, where it is not the name part
    };
    const Row rows[] = {
        // UTF-8 names whole, though their bytes include 0x80 to 0x9F.
        {"/home/tech/Straße.bin", "Straße.bin"},
        {"C:\\無線\\無線.bin", "無線.bin"},
        // Control characters go, one '?' each: a C0 byte, a C1 character in
        // UTF-8 (U+0085), and a C1 byte of an 8-bit name.
        {"bad\x01name.bin", "bad\x01name.bin", "bad?name.bin"},
        {"next\xC2\x85line.bin", "next\xC2\x85line.bin", "next?line.bin"},
        {"latin\x85\xDF.bin", "latin\x85\xDF.bin", "latin?\xDF.bin"},
        {"NONAME.BIN", "NONAME.BIN"},
        {"/home/tech/images/chan.bin", "chan.bin"},
        {"C:\\RADIO\\IMAGES\\CHAN1.BIN", "CHAN1.BIN"},
        {"C:NAME.BIN", "NAME.BIN"},
        {"dir/a.b.c", "a.b.c"},
        {"a\\b/c.bin", "c.bin"},
        {"a/b\\c.bin", "c.bin"},
        {"C:dir/x.bin", "x.bin"},  // a separator wins over the colon
        {"dir/C:x.bin", "C:x.bin"},
        {"images/", ""},
        {"C:", ""},
        {"", ""},
        {std::string(300, 'n') + ".bin", std::string(300, 'n') + ".bin"},  // not cut
    };
    const EpromImage image = GoldenImage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file_name);
        EXPECT_EQ(NamePart(row.file_name), row.name_part);
        const std::string text = ConfigReportText(image, row.file_name);
        const std::string head = " File = " + (row.shown.empty() ? row.name_part : row.shown) + "\n\n";
        EXPECT_EQ(text.substr(0, head.size()), head);
        EXPECT_EQ(text.substr(head.size()), std::string(kGoldenReport).substr(20));
    }
}

TEST(ConfigReportText, SlotsWithoutNulOrWithControlBytes) {
    EpromImage image = LoadedImage();
    std::fill_n(image.begin() + 0x3A00 + 2 * 24, 8, 'A');  // TX of channel 2: no NUL
    PutSlot(image, 0x3A08 + 2 * 24, "28.250");             // must not run on into this
    std::fill_n(image.begin() + 0x3A10 + 2 * 24, 8, 'B');  // RC, followed by channel 3's TX
    std::fill_n(image.begin() + 0x3A00 + 3 * 24, 8, 'C');
    std::memcpy(image.data() + 0x7A08 + 2 * 24, "2\n9\r\t\x7F\0", 7);
    const auto lines = Lines(ConfigReportText(image, "x.bin"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], "   2    AAAAAAAA    28.250 BBBBBBBB       2?9???");
    EXPECT_EQ(lines[7], "   3    CCCCCCCC" + std::string(31, ' '));
}

TEST(ConfigReportText, RandomImageStaysTwelveLines) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(1, 255);  // no NUL anywhere
    EpromImage image;
    for (auto& b : image) b = static_cast<std::uint8_t>(byte(rng));
    const std::string text = ConfigReportText(image, "x.bin");
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " File = x.bin");
    EXPECT_EQ(lines[1], "");
    // Every slot shows its 8 bytes: the RC column of 7 is pushed one wider.
    for (std::size_t i = 4; i < 12; ++i) EXPECT_EQ(lines[i].size() + 1, 49u) << "line " << i + 1;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(WriteConfigReport, WritesTheReportAndReplacesAnOldOne) {
    TempDir dir;
    const std::string path = dir.Path("NONAME.TXT");
    WriteAll(path, std::string(5000, 'x'));
    const EpromImage image = GoldenImage();
    IoResult result;
    ASSERT_EQ(WriteConfigReport(path, image, "C:\\RADIO\\NONAME.BIN", &result), 1);
    EXPECT_EQ(result.error, 0);
    const auto first = ReadAll(path);
    EXPECT_EQ(std::string(first.begin(), first.end()), kGoldenReport);
    ASSERT_EQ(WriteConfigReport(path, image, "C:\\RADIO\\NONAME.BIN"), 1);
    EXPECT_EQ(ReadAll(path), first);
    EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"NONAME.TXT"});
}

TEST(WriteConfigReport, EmptyNameGivesBareFirstLine) {
    TempDir dir;
    const std::string path = dir.Path("r.txt");
    ASSERT_EQ(WriteConfigReport(path, LoadedImage(), ""), 1);
    const auto bytes = ReadAll(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 10), " File = \n\n");
    EXPECT_EQ(Lines(text).size(), 12u);
}

TEST(WriteConfigReport, MissingDirectoryFails) {
    TempDir dir;
    IoResult result;
    EXPECT_EQ(WriteConfigReport(dir.Path("none/r.txt"), LoadedImage(), "a.bin", &result), 0);
    EXPECT_EQ(result.error, test::kPathNotFound);
    EXPECT_EQ(result.Reason(), test::SystemText(test::kPathNotFound));
    EXPECT_TRUE(ListDir(dir.path).empty());
}

}  // namespace
}  // namespace quorvel
