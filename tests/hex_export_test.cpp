// SPDX-License-Identifier: MIT
// Intel HEX and S-record export: golden records for small inputs, and whole
// images converted back to binary by srecord's srec_cat and compared byte for
// byte. srec_cat rejects a bad checksum or a wrong record count, and warns
// about a missing header or end record; a round trip must pass it silently.
#include "files/hex_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "file_test_support.hpp"
#include "image/layout.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::Exists;
using test::Pattern;
using test::ReadAll;
using test::TempDir;

using Bytes = std::vector<std::uint8_t>;

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// ---- golden records ------------------------------------------------------------
// Records as srec_cat writes them for the same bytes; the two header rows
// (srec_cat keeps longer headers whole) are worked out by hand. For a base
// address the data records are srec_cat's (-offset, -Output_Block_Size) and
// the framing ours: srec_cat also writes a needless :020000040000FA, picks
// each S-record's address width by that record alone, and lets an Intel
// record run on over a 64 KiB boundary, which we cut.

constexpr char kPattern32Intel[] = ":20000000001F3E5D7C9BBAD9F81736557493B2D1F00F2E4D6C8BAAC9E80726456483A2C1D0\n";
constexpr char kPattern32S1[] = "S1230000001F3E5D7C9BBAD9F81736557493B2D1F00F2E4D6C8BAAC9E80726456483A2C1CC\n";

struct GoldenCase {
    const char* name;
    ExportFormat format;
    Bytes bytes;
    std::string header;
    std::string expected;
    ExportLayout layout = {};
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const GoldenCase kGoldenCases[] = {
    {"IntelOneFullRecord", ExportFormat::kIntelHex, Pattern(32), "", std::string(kPattern32Intel) + ":00000001FF\n"},
    {"IntelShortLastRecord", ExportFormat::kIntelHex, Pattern(33), "",
     std::string(kPattern32Intel) + ":01002000E0FF\n:00000001FF\n"},
    {"IntelEmptyIsEndRecordOnly", ExportFormat::kIntelHex, {}, "", ":00000001FF\n"},
    {"IntelAllFFRecords", ExportFormat::kIntelHex, Bytes(64, 0xFF), "",
     ":20000000" + Repeat("FF", 32) + "00\n:20002000" + Repeat("FF", 32) + "E0\n:00000001FF\n"},
    {"SRecOneFullRecord", ExportFormat::kSRecord, Pattern(32), "radio.bin",
     "S00C0000726164696F2E62696E7D\n" + std::string(kPattern32S1) + "S5030001FB\nS9030000FC\n"},
    {"SRecShortLastRecord", ExportFormat::kSRecord, Pattern(33), "",
     "S0030000FC\n" + std::string(kPattern32S1) + "S1040020E0FB\nS5030002FA\nS9030000FC\n"},
    {"SRecEmptyHasHeaderCountAndEnd", ExportFormat::kSRecord, {}, "", "S0030000FC\nS5030000FC\nS9030000FC\n"},
    // Header bytes are bytes: a NUL does not end it, 0xFF is not sign-extended.
    {"SRecHeaderBytesAboveAsciiAndNul",
     ExportFormat::kSRecord,
     {},
     std::string("a\0\xFF", 3),
     "S006000061"
     "00FF99\nS5030000FC\nS9030000FC\n"},
    {"SRecHeaderCutAt64Bytes",
     ExportFormat::kSRecord,
     {},
     std::string(100, 'A'),
     "S0430000" + Repeat("41", 64) + "7C\nS5030000FC\nS9030000FC\n"},
    // The upper half of a 64 KiB chip: no type 04 record, the first 64 KiB being in force.
    {"IntelOffset8000Records16",
     ExportFormat::kIntelHex,
     Pattern(40),
     "",
     ":10800000001F3E5D7C9BBAD9F81736557493B2D1E8\n"
     ":10801000F00F2E4D6C8BAAC9E80726456483A2C1D8\n"
     ":08802000E0FF1E3D5C7B9AB9F4\n:00000001FF\n",
     {0x8000, 16}},
    // A 32-byte record from 0xFFF0 is cut at 0x10000, where the next 64 KiB begin.
    {"IntelRecordCutAt64KiBBoundary",
     ExportFormat::kIntelHex,
     Pattern(40),
     "",
     ":10FFF000001F3E5D7C9BBAD9F81736557493B2D179\n:020000040001F9\n"
     ":18000000F00F2E4D6C8BAAC9E80726456483A2C1E0FF1E3D5C7B9AB9FC\n:00000001FF\n",
     {0xFFF0, 32}},
    {"IntelOffset10000StartsWithType04",
     ExportFormat::kIntelHex,
     Pattern(40),
     "",
     ":020000040001F9\n"
     ":20000000001F3E5D7C9BBAD9F81736557493B2D1F00F2E4D6C8BAAC9E80726456483A2C1D0\n"
     ":08002000E0FF1E3D5C7B9AB974\n:00000001FF\n",
     {0x10000, 32}},
    {"SRecOffset8000Records16",
     ExportFormat::kSRecord,
     Pattern(40),
     "",
     "S0030000FC\nS1138000001F3E5D7C9BBAD9F81736557493B2D1E4\n"
     "S1138010F00F2E4D6C8BAAC9E80726456483A2C1D4\nS10B8020E0FF1E3D5C7B9AB9F0\n"
     "S5030003F9\nS9030000FC\n",
     {0x8000, 16}},
    // The highest address is past 16 bits, so every record is S2, the first one too.
    {"SRecCrossing64KiBIsS2Throughout",
     ExportFormat::kSRecord,
     Pattern(40),
     "",
     "S0030000FC\nS22400FFF0001F3E5D7C9BBAD9F81736557493B2D1F00F2E4D6C8BAAC9E80726456483A2C1DC\n"
     "S20C010010E0FF1E3D5C7B9AB97E\nS5030002FA\nS804000000FB\n",
     {0xFFF0, 32}},
    {"SRecOffsetFF8000Records16",
     ExportFormat::kSRecord,
     Pattern(40),
     "",
     "S0030000FC\nS214FF8000001F3E5D7C9BBAD9F81736557493B2D1E4\n"
     "S214FF8010F00F2E4D6C8BAAC9E80726456483A2C1D4\nS20CFF8020E0FF1E3D5C7B9AB9F0\n"
     "S5030003F9\nS804000000FB\n",
     {0x00FF8000, 16}},
    {"SRecOffset01000000IsS3",
     ExportFormat::kSRecord,
     Pattern(40),
     "",
     "S0030000FC\nS32501000000001F3E5D7C9BBAD9F81736557493B2D1F00F2E4D6C8BAAC9E80726456483A2C1C9\n"
     "S30D01000020E0FF1E3D5C7B9AB96D\nS5030002FA\nS70500000000FA\n",
     {0x01000000, 32}},
};

class HexExportGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(HexExportGolden, MatchesRecords) {
    const GoldenCase& c = GetParam();
    const std::string text = c.format == ExportFormat::kIntelHex ? IntelHexText(c.bytes, c.layout)
                                                                 : SRecordText(c.bytes, c.header, c.layout);
    EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Records, HexExportGolden, testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole image: 1,024 records of 32 bytes, the last at 0x7FE0, and the count
// record says so (srec_cat would accept a file with no count record at all).
TEST(HexExport, WholeImageFraming) {
    const Bytes image = Pattern(kImageSize);
    const std::string ihex = IntelHexText(image);
    const std::string srec = SRecordText(image, "x");
    EXPECT_EQ(std::count(ihex.begin(), ihex.end(), '\n'), 1025);
    EXPECT_EQ(std::count(srec.begin(), srec.end(), '\n'), 1027);
    EXPECT_NE(ihex.find("\n:207FE000"), std::string::npos);
    EXPECT_NE(srec.find("\nS1237FE0"), std::string::npos);
    EXPECT_TRUE(ihex.ends_with("\n:00000001FF\n"));
    EXPECT_TRUE(srec.ends_with("\nS5030400F8\nS9030000FC\n"));
}

// Past 64 KiB: an extended linear address record before 0x10000, and 24-bit
// S-record addresses throughout.
TEST(HexExport, BeyondSixteenBitAddresses) {
    const Bytes bytes = Pattern(0x10000 + 40);
    const std::string ihex = IntelHexText(bytes);
    EXPECT_NE(ihex.find("\n:020000040001F9\n:20000000"), std::string::npos);
    EXPECT_EQ(ihex.find(":02000004"), ihex.rfind(":02000004"));  // only once
    const std::string srec = SRecordText(bytes, "");
    EXPECT_NE(srec.find("\nS224000000"), std::string::npos);
    EXPECT_NE(srec.find("\nS20C010020"), std::string::npos);  // the 8-byte last record
    EXPECT_EQ(srec.find("\nS1"), std::string::npos);
    EXPECT_TRUE(srec.ends_with("\nS5030802F2\nS804000000FB\n"));
}

// ---- round trips through srec_cat ------------------------------------------------

// srec_cat's output, standard output and standard error, cut to what shows what went wrong:
// it warns once per byte.
std::string Head(const test::CliRun& run) {
    const std::string all = run.out + run.err;
    return all.size() <= 2000 ? all : all.substr(0, 2000) + "...";
}

struct RoundTripCase {
    std::string name;
    Bytes bytes;
    ExportFormat format = ExportFormat::kIntelHex;
    ExportLayout layout = {};
    char srec_data_type = 0;  // '1', '2' or '3' for the S-records of a layout row; 0: not checked
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Each input in both formats; then the image at each base address a chip may
// put it, with either record size.
std::vector<RoundTripCase> RoundTripCases() {
    const std::pair<const char*, Bytes> inputs[] = {
        {"PatternImage", Pattern(kImageSize)},
        {"AllFFImage", Bytes(kImageSize, 0xFF)},
        {"AllZeroImage", Bytes(kImageSize, 0x00)},
        {"OddLength", Pattern(1000, 7)},
        {"Beyond64KiB", Pattern(0x10000 + 40, 3)},
        {"Beyond16MiB", Pattern(0x1000000 + 8, 5)},  // S3/S7 addresses, S6 count
    };
    std::vector<RoundTripCase> cases;
    for (const auto& [name, bytes] : inputs) {
        cases.push_back({std::string(name) + "_ihex", bytes, ExportFormat::kIntelHex});
        cases.push_back({std::string(name) + "_srec", bytes, ExportFormat::kSRecord});
    }
    const struct {
        const char* name;
        std::uint64_t base;
        char srec_data_type;  // by the highest address, base + 0x7FFF
    } bases[] = {
        {"At0", 0, '1'},
        {"At8000UpperHalfOf64KiB", 0x8000, '1'},
        {"AtFFF0Crossing64KiB", 0xFFF0, '2'},
        {"At10000", 0x10000, '2'},
        {"AtFF8000Top24Bit", 0x00FF8000, '2'},
        {"At01000000", 0x01000000, '3'},
        {"AtFFFF8000EndingAt4GiB", 0xFFFF8000, '3'},
    };
    const Bytes image = Pattern(kImageSize, 11);
    for (const auto& b : bases) {
        for (const std::size_t record_bytes : {16, 32}) {
            const std::string name = std::string(b.name) + "_" + std::to_string(record_bytes) + "Bytes";
            cases.push_back({name + "_ihex", image, ExportFormat::kIntelHex, {b.base, record_bytes}});
            cases.push_back({name + "_srec", image, ExportFormat::kSRecord, {b.base, record_bytes}, b.srec_data_type});
        }
    }
    return cases;
}

// The most data bytes any data record of a load file carries, and the type
// characters of its data records ("1" for S1 only; "0" for Intel's type 00).
struct RecordShape {
    std::size_t longest = 0;
    std::string data_types;
};
RecordShape ShapeOf(const std::string& text) {
    RecordShape shape;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::size_t bytes = 0;
        char type = 0;
        if (line.size() >= 9 && line[0] == ':' && line.substr(7, 2) == "00") {
            bytes = std::stoul(line.substr(1, 2), nullptr, 16);
            type = '0';
        } else if (line.size() >= 4 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3') {
            // The count byte covers the address (2, 3 or 4 bytes), the data and the checksum.
            bytes = std::stoul(line.substr(2, 2), nullptr, 16) - static_cast<std::size_t>(line[1] - '0' + 1) - 1;
            type = line[1];
        } else {
            continue;
        }
        shape.longest = std::max(shape.longest, bytes);
        if (shape.data_types.find(type) == std::string::npos) shape.data_types += type;
    }
    return shape;
}

class HexExportRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Read back from the base address: srec_cat moves the records down by it, so
// the binary it writes is the bytes exactly when they start at the base.
TEST_P(HexExportRoundTrip, SrecCatGivesTheBytesBack) {
    QUORVEL_LINUX_ONLY(
        "srec_cat (srecord) is a Linux program; the records are the same code on Windows, held to the golden "
        "records, and HexExport.WritesTheChosenFormat holds the files to their text");
    const RoundTripCase& c = GetParam();
    const std::string srec_cat = test::FindProgram("srec_cat");
    ASSERT_FALSE(srec_cat.empty())
        << "srec_cat is not on PATH: install the Debian package srecord (scripts/install-deps installs it)";
    TempDir dir;
    const std::string exported = dir.Path("image.out");
    IoResult result;
    ASSERT_EQ(ExportImage(exported, c.bytes, c.format, "image.bin", &result, SystemFileOps(), {}, c.layout), 1)
        << result.Reason();
    const char* input_format = c.format == ExportFormat::kIntelHex ? "-Intel" : "-Motorola";
    std::vector<std::string> args = {exported, input_format};
    if (c.layout.base != 0) {
        args.push_back("-offset");
        args.push_back("-" + std::to_string(c.layout.base));
    }
    args.insert(args.end(), {"-o", dir.Path("back.bin"), "-Binary"});
    const test::CliRun run = test::RunProgram(srec_cat, args, dir.path);
    ASSERT_EQ(run.status, 0) << Head(run);
    EXPECT_TRUE(run.out.empty() && run.err.empty()) << "srec_cat warned:\n" << Head(run);
    const Bytes back = ReadAll(dir.Path("back.bin"));
    ASSERT_EQ(back.size(), c.bytes.size());
    const auto mismatch = std::mismatch(back.begin(), back.end(), c.bytes.begin());
    EXPECT_TRUE(mismatch.first == back.end()) << "first difference at offset " << (mismatch.first - back.begin());

    const RecordShape shape = ShapeOf(Text(ReadAll(exported)));
    EXPECT_EQ(shape.longest, c.layout.record_bytes);
    if (c.srec_data_type != 0) {
        EXPECT_EQ(shape.data_types, std::string(1, c.srec_data_type));
    }
}

INSTANTIATE_TEST_SUITE_P(SrecCat, HexExportRoundTrip, testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

// ---- the file and the format names -----------------------------------------------

TEST(HexExport, WritesTheChosenFormat) {
    TempDir dir;
    const Bytes image = Pattern(kImageSize, 9);
    ASSERT_EQ(ExportImage(dir.Path("a.hex"), image, ExportFormat::kIntelHex, "ignored", nullptr), 1);
    ASSERT_EQ(ExportImage(dir.Path("a.s19"), image, ExportFormat::kSRecord, "a.bin", nullptr), 1);
    EXPECT_EQ(Text(ReadAll(dir.Path("a.hex"))), IntelHexText(image));
    EXPECT_EQ(Text(ReadAll(dir.Path("a.s19"))), SRecordText(image, "a.bin"));
}

TEST(HexExport, FailureIsReportedAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.Path("missing/a.hex");
    IoResult result;
    EXPECT_EQ(ExportImage(path, Pattern(64), ExportFormat::kIntelHex, "", &result), 0);
    EXPECT_EQ(result.error, test::kPathNotFound) << result.Reason();  // the folder is missing
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(test::ListDir(dir.path), std::vector<std::string>{});
}

TEST(HexExport, ParseExportFormat) {
    struct Row {
        std::string_view text;
        bool accepted;
        ExportFormat format;  // when accepted; a rejected text leaves format as it was
    };
    const Row rows[] = {
        {"ihex", true, ExportFormat::kIntelHex},
        {"srec", true, ExportFormat::kSRecord},
        {"", false, {}},
        {"IHEX", false, {}},
        {"hex", false, {}},
        {"srec ", false, {}},
        {std::string_view("ihex\0", 5), false, {}},
    };
    for (const Row& row : rows) {
        for (const ExportFormat before : {ExportFormat::kIntelHex, ExportFormat::kSRecord}) {
            ExportFormat format = before;
            EXPECT_EQ(ParseExportFormat(row.text, format), row.accepted) << "'" << row.text << "'";
            EXPECT_EQ(format, row.accepted ? row.format : before) << "'" << row.text << "'";
        }
    }
}

// Offsets as typed: decimal, or hex after 0x; a number past 64 bits is the
// largest there is, so that it fits no layout rather than wrapping into one.
TEST(HexExport, ParseExportAddress) {
    struct Row {
        std::string_view text;
        bool accepted;
        std::uint64_t address;  // when accepted
    };
    const Row rows[] = {
        {"0", true, 0},
        {"32768", true, 0x8000},
        {"0x8000", true, 0x8000},
        {"0XfFf0", true, 0xFFF0},
        {"010", true, 10},  // decimal, not octal
        {"0x00FF8000", true, 0x00FF8000},
        {"4294934528", true, 0xFFFF8000},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", true, UINT64_MAX},
        {"0x10000000000000000", true, UINT64_MAX},
        {"99999999999999999999999", true, UINT64_MAX},
        {"", false, 0},
        {"0x", false, 0},
        {"x10", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"8000h", false, 0},
        {"0x8000g", false, 0},
        {"1e3", false, 0},
        {"1,000", false, 0},
        {std::string_view("1\0", 2), false, 0},
    };
    for (const Row& row : rows) {
        std::uint64_t address = 12345;
        EXPECT_EQ(ParseExportAddress(row.text, address), row.accepted) << "'" << row.text << "'";
        EXPECT_EQ(address, row.accepted ? row.address : 12345) << "'" << row.text << "'";
    }
}

TEST(HexExport, ParseExportRecordBytes) {
    for (const auto& [text, accepted, bytes] :
         std::initializer_list<std::tuple<std::string_view, bool, std::size_t>>{{"16", true, 16},
                                                                                {"32", true, 32},
                                                                                {"", false, 0},
                                                                                {"8", false, 0},
                                                                                {"64", false, 0},
                                                                                {"016", false, 0},
                                                                                {"0x10", false, 0},
                                                                                {"32 ", false, 0}}) {
        std::size_t record_bytes = 7;
        EXPECT_EQ(ParseExportRecordBytes(text, record_bytes), accepted) << "'" << text << "'";
        EXPECT_EQ(record_bytes, accepted ? bytes : 7u) << "'" << text << "'";
    }
}

// The last byte may sit at 0xFFFFFFFF and no further; sums that would wrap
// past 64 bits must not come back in range.
TEST(HexExport, ExportLayoutFits) {
    struct Row {
        const char* name;
        std::size_t size;
        ExportLayout layout;
        bool fits;
    };
    const Row rows[] = {
        {"ImageAt0", kImageSize, {0, 32}, true},
        {"ImageEndingAt4GiB", kImageSize, {0xFFFF8000, 16}, true},
        {"ImageOneBytePast4GiB", kImageSize, {0xFFFF8001, 32}, false},
        {"NothingAt4GiB", 0, {kExportAddressLimit, 32}, true},
        {"BasePast4GiB", 0, {kExportAddressLimit + 1, 32}, false},
        {"BaseLargestThereIs", kImageSize, {UINT64_MAX, 32}, false},
        {"SizeLargestThereIs", SIZE_MAX, {0x8000, 32}, false},
        {"OneByteRecords", kImageSize, {0, 1}, true},
        {"LargestRecords", kImageSize, {0, kExportRecordBytesMax}, true},
        {"EmptyRecords", kImageSize, {0, 0}, false},
        {"RecordsTooLongForS3", kImageSize, {0, kExportRecordBytesMax + 1}, false},
    };
    for (const Row& row : rows) EXPECT_EQ(ExportLayoutFits(row.size, row.layout), row.fits) << row.name;
}

// A layout past 4 GiB is refused before anything is written: the old file stays.
TEST(HexExport, LayoutPast4GiBIsRefusedAndTheOldFileKept) {
    TempDir dir;
    const std::string path = dir.Path("a.hex");
    test::WriteAll(path, std::string("old load file\n"));
    for (const ExportFormat format : {ExportFormat::kIntelHex, ExportFormat::kSRecord}) {
        IoResult result;
        EXPECT_EQ(ExportImage(path, Pattern(kImageSize), format, "", &result, SystemFileOps(), {}, {0xFFFF8001, 32}),
                  0);
        EXPECT_EQ(result.error, EINVAL);
        EXPECT_NE(result.Reason().find("4 GiB"), std::string::npos) << result.Reason();
    }
    EXPECT_EQ(Text(ReadAll(path)), "old load file\n");
    EXPECT_EQ(test::ListDir(dir.path), std::vector<std::string>{"a.hex"});
}

// ---- quorvel-cli export --offset --record-bytes ---------------------------------------

// The options on the command line: the file is the library's text for that
// layout, and srec_cat (a Linux program, so not on Windows) reads the image
// back from it at the address.
TEST(CliExportLayout, OffsetAndRecordSizeReachTheFile) {
    // srec_cat reads the image back on Linux: there is none on Windows.
    const bool read_back = !test::kOnWindows;
    const std::string srec_cat = read_back ? test::FindProgram("srec_cat") : "";
    ASSERT_TRUE(!read_back || !srec_cat.empty()) << "srec_cat is not on PATH: install the Debian package srecord";
    TempDir dir;
    const Bytes image = Pattern(kImageSize, 21);
    test::WriteAll(dir.Path("radio.bin"), image);
    const struct {
        const char* format;
        const char* offset;        // as typed
        const char* record_bytes;  // nullptr: the option left out
        std::uint64_t base;
        std::size_t longest;
    } rows[] = {
        {"srec", "0x8000", "16", 0x8000, 16},
        {"ihex", "0x8000", nullptr, 0x8000, 32},
        {"ihex", "4294934528", "16", 0xFFFF8000, 16},  // decimal, the highest offset there is
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " --offset " + row.offset);
        std::vector<std::string> args = {"export", "radio.bin",  "--format", row.format,
                                         "-o",     "radio.load", "--offset", row.offset};
        if (row.record_bytes) args.insert(args.end(), {"--record-bytes", row.record_bytes});
        const test::CliRun run = test::RunProgram(QUORVEL_CLI_PATH, args, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ShapeOf(Text(ReadAll(dir.Path("radio.load")))).longest, row.longest);
        const bool intel = row.format == std::string("ihex");
        EXPECT_EQ(Text(ReadAll(dir.Path("radio.load"))),
                  ExportText(image, intel ? ExportFormat::kIntelHex : ExportFormat::kSRecord, "radio.bin",
                             ExportLayout{row.base, row.longest}));
        if (read_back) {
            const test::CliRun back =
                test::RunProgram(srec_cat,
                                 {dir.Path("radio.load"), row.format == std::string("ihex") ? "-Intel" : "-Motorola",
                                  "-offset", "-" + std::to_string(row.base), "-o", dir.Path("back.bin"), "-Binary"},
                                 dir.path);
            ASSERT_EQ(back.status, 0) << Head(back);
            EXPECT_EQ(ReadAll(dir.Path("back.bin")), image);
        }
    }
}

// Each bad value is a usage error that names it, and no load file is written.
TEST(CliExportLayout, BadValuesAreUsageErrors) {
    TempDir dir;
    test::WriteAll(dir.Path("radio.bin"), Pattern(kImageSize));
    const struct {
        const char* name;
        const char* option;
        const char* value;
        const char* message;
    } rows[] = {
        {"OffsetNotANumber", "--offset", "upper", "offset 'upper' is not a number"},
        {"OffsetHexPrefixOnly", "--offset", "0x", "offset '0x' is not a number"},
        {"OffsetNegative", "--offset", "-0x8000", "offset '-0x8000' is not a number"},
        {"OffsetEmpty", "--offset", "", "offset '' is not a number"},
        {"OffsetHexWithoutPrefix", "--offset", "8000h", "offset '8000h' is not a number"},
        {"OffsetOneBytePast4GiB", "--offset", "0xFFFF8001", "offset '0xFFFF8001' puts the image's end past the 4 GiB"},
        {"OffsetAt4GiB", "--offset", "4294967296", "offset '4294967296' puts the image's end past the 4 GiB"},
        {"OffsetPast64Bits", "--offset", "0x1FFFFFFFFFFFFFFFF", "past the 4 GiB"},
        {"RecordBytes64", "--record-bytes", "64", "64 not in {16,32}"},
        {"RecordBytes8", "--record-bytes", "8", "8 not in {16,32}"},
        {"RecordBytesHex", "--record-bytes", "0x10", "0x10 not in {16,32}"},
    };
    for (const auto& row : rows) {
        const test::CliRun run = test::RunProgram(
            QUORVEL_CLI_PATH, {"export", "radio.bin", "--format", "srec", "-o", "radio.s19", row.option, row.value},
            dir.path);
        EXPECT_EQ(run.status, 2) << row.name << ": " << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << row.name << ": " << run.err;
        EXPECT_FALSE(Exists(dir.Path("radio.s19"))) << row.name;
    }
}

}  // namespace
}  // namespace quorvel
