// Intel HEX and S-record export: golden records for small inputs, and whole
// images converted back to binary by srecord's srec_cat and compared byte for
// byte. srec_cat rejects a bad checksum or a wrong record count, and warns
// about a missing header or end record; a round trip must pass it silently.
#include "files/hex_export.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/layout.hpp"
#include "test_support.hpp"

extern char** environ;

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
// (srec_cat keeps longer headers whole) are worked out by hand.

constexpr char kPattern32Intel[] =
    ":20000000001F3E5D7C9BBAD9F81736557493B2D1F00F2E4D6C8BAAC9E80726456483A2C1D0\n";
constexpr char kPattern32S1[] =
    "S1230000001F3E5D7C9BBAD9F81736557493B2D1F00F2E4D6C8BAAC9E80726456483A2C1CC\n";

struct GoldenCase {
    const char* name;
    ExportFormat format;
    Bytes bytes;
    std::string header;
    std::string expected;
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const GoldenCase kGoldenCases[] = {
    {"IntelOneFullRecord", ExportFormat::kIntelHex, Pattern(32), "",
     std::string(kPattern32Intel) + ":00000001FF\n"},
    {"IntelShortLastRecord", ExportFormat::kIntelHex, Pattern(33), "",
     std::string(kPattern32Intel) + ":01002000E0FF\n:00000001FF\n"},
    {"IntelEmptyIsEndRecordOnly", ExportFormat::kIntelHex, {}, "", ":00000001FF\n"},
    {"IntelAllFFRecords", ExportFormat::kIntelHex, Bytes(64, 0xFF), "",
     ":20000000" + Repeat("FF", 32) + "00\n:20002000" + Repeat("FF", 32) + "E0\n:00000001FF\n"},
    {"SRecOneFullRecord", ExportFormat::kSRecord, Pattern(32), "radio.bin",
     "S00C0000726164696F2E62696E7D\n" + std::string(kPattern32S1) + "S5030001FB\nS9030000FC\n"},
    {"SRecShortLastRecord", ExportFormat::kSRecord, Pattern(33), "",
     "S0030000FC\n" + std::string(kPattern32S1) + "S1040020E0FB\nS5030002FA\nS9030000FC\n"},
    {"SRecEmptyHasHeaderCountAndEnd", ExportFormat::kSRecord, {}, "",
     "S0030000FC\nS5030000FC\nS9030000FC\n"},
    // Header bytes are bytes: a NUL does not end it, 0xFF is not sign-extended.
    {"SRecHeaderBytesAboveAsciiAndNul", ExportFormat::kSRecord, {}, std::string("a\0\xFF", 3),
     "S006000061" "00FF99\nS5030000FC\nS9030000FC\n"},
    {"SRecHeaderCutAt64Bytes", ExportFormat::kSRecord, {}, std::string(100, 'A'),
     "S0430000" + Repeat("41", 64) + "7C\nS5030000FC\nS9030000FC\n"},
};

class HexExportGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(HexExportGolden, MatchesRecords) {
    const GoldenCase& c = GetParam();
    const std::string text =
        c.format == ExportFormat::kIntelHex ? IntelHexText(c.bytes) : SRecordText(c.bytes, c.header);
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

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error together
    // Enough of the output to see what went wrong: srec_cat warns once per byte.
    std::string Head() const { return output.size() <= 2000 ? output : output.substr(0, 2000) + "..."; }
};

// Runs argv[0] with no shell, its output collected in log.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    ProgramRun run;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.output = "cannot start " + args[0] + ": " + std::strerror(rc);
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = Text(ReadAll(log));
    return run;
}

struct RoundTripCase {
    std::string name;
    Bytes bytes;
    ExportFormat format = ExportFormat::kIntelHex;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Each input in both formats.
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
    return cases;
}

class HexExportRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(HexExportRoundTrip, SrecCatGivesTheBytesBack) {
    const RoundTripCase& c = GetParam();
    const std::string srec_cat = FindOnPath("srec_cat");
    ASSERT_FALSE(srec_cat.empty())
        << "srec_cat is not on PATH: install the Debian package srecord (scripts/install-deps installs it)";
    TempDir dir;
    const std::string exported = dir.Path("image.out");
    IoResult result;
    ASSERT_EQ(ExportImage(exported, c.bytes, c.format, "image.bin", &result), 1) << result.Reason();
    const char* input_format = c.format == ExportFormat::kIntelHex ? "-Intel" : "-Motorola";
    const ProgramRun run = RunProgram({srec_cat, exported, input_format, "-o", dir.Path("back.bin"), "-Binary"},
                                      dir.Path("srec_cat.log"));
    ASSERT_EQ(run.status, 0) << run.Head();
    EXPECT_TRUE(run.output.empty()) << "srec_cat warned:\n" << run.Head();
    const Bytes back = ReadAll(dir.Path("back.bin"));
    ASSERT_EQ(back.size(), c.bytes.size());
    const auto mismatch = std::mismatch(back.begin(), back.end(), c.bytes.begin());
    EXPECT_TRUE(mismatch.first == back.end())
        << "first difference at offset " << (mismatch.first - back.begin());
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
    EXPECT_EQ(result.error, ENOENT);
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

}  // namespace
}  // namespace quorvel
