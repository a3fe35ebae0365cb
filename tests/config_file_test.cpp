// SPDX-License-Identifier: MIT
#include "files/config_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "fault_injection.hpp"
#include "file_test_support.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using namespace std::string_literals;
using test::Pattern;
using test::TempDir;
using test::WriteAll;

// ---- byte sources ------------------------------------------------------------

// Hands out up to chunk bytes per read call; chunk 0 means as many as asked.
ByteSource SourceOf(const std::string& bytes, std::size_t chunk) {
    // The position lives behind a shared_ptr because the lambda is not mutable: its captures are
    // const, but the counter they point at can still advance. Copies of one source therefore go on
    // from the same place.
    auto pos = std::make_shared<std::size_t>(0);
    return ByteSource{[bytes, chunk, pos](std::uint8_t* buf, std::size_t len) -> std::ptrdiff_t {
        // No more than the bytes left are handed out, so the subtraction cannot wrap. Once the
        // text is used up n is 0, which the reader sees as the end of the file.
        std::size_t n = std::min(len, bytes.size() - *pos);
        if (chunk != 0) n = std::min(n, chunk);
        std::memcpy(buf, bytes.data() + *pos, n);
        *pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }};
}
ByteSource WholeSource(const std::string& bytes) { return SourceOf(bytes, 0); }
// Puts a read boundary between every two bytes, so a key, a value or a CR LF pair is split
// wherever it can be.
ByteSource OneByteSource(const std::string& bytes) { return SourceOf(bytes, 1); }

struct Entries {
    // The results expected below are 0, 1 and 2, so the -1 shows a result that was not set.
    int r1 = -1;
    std::string v1;
    int r2 = -1;
    std::string v2;
    bool operator==(const Entries&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entries& e) {
    // The lengths are printed because two long runs of 'a' that differ by one character look alike
    // in a failure message.
    return os << "{" << e.r1 << ", \"" << e.v1 << "\" (" << e.v1.size() << "), " << e.r2 << ", \"" << e.v2 << "\" ("
              << e.v2.size() << ")}";
}

// The value buffer is filled with junk first, so a read that leaves it
// untouched shows.
std::string ReadOne(ConfigReader& in, int& r, int size = kPathBufferSize) {
    // The buffer has one byte more than the reader is told of. The search for the NUL stops at
    // size, so a terminator written one place too far counts as missing.
    std::vector<char> value(static_cast<std::size_t>(size) + 1, 'Z');
    r = ReadConfigEntry(in, value.data(), size);
    const auto nul = std::find(value.begin(), value.begin() + size, '\0');
    EXPECT_NE(nul, value.begin() + size) << "value not NUL-terminated";
    return std::string(value.begin(), nul);
}

Entries ReadTwo(ByteSource source) {
    // Both reads share one reader: the second starts where the first stopped, and bytes the reader
    // already holds are not lost in between.
    ConfigReader in(std::move(source));
    Entries e;
    e.v1 = ReadOne(in, e.r1);
    e.v2 = ReadOne(in, e.r2);
    return e;
}

// Neither path is empty, so a path that was kept can be told from one that an entry such as
// "MODEM=" emptied.
const CodePaths kOldPaths{"old-modem.bin", "old-tuneup.bin"};

CodePaths PathsAfter(ByteSource source) {
    ConfigReader in(std::move(source));
    CodePaths paths = kOldPaths;
    // Takes two entries at most, whatever they are. A comment line or a repeated key uses up one
    // of them, so a later TUNEUP may go unread and its old path stays.
    ReadConfigEntries(in, paths);
    return paths;
}

// ---- the table of configuration files ----------------------------------------

struct ConfigCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string bytes;
    // A result of 1 stands for MODEM, 2 for TUNEUP and 0 for anything else. A 0 can still come
    // with a value: "MODE=m" gives 0 and "m".
    Entries entries;    // the first two ReadConfigEntry calls
    std::string modem;  // the paths afterwards, starting from kOldPaths
    std::string tuneup;
};
// Keeps a failure message to the case's name; otherwise the bytes would be printed, a megabyte of
// them in two cases.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// The longest value kept: with its NUL it fills a buffer of 256 bytes. A 256th character is read
// but dropped.
const std::string kA255(255, 'a');
const std::string kMegabyte(1 << 20, 'a');

// Before a key, bytes are skipped while their low seven bits are 0x40 or less: blanks, digits,
// ';', '@', and also 0xA0 or 0xC0. '[' is 0x5B, so a section header starts a key. Later key bytes
// are compared without their top bit: 0xCF counts as 'O' and 0xBD as '='. A key may take 512 bytes
// with its '=': "MODEM", 506 X and '=' just fit, one more X does not. A line end before the '='
// gives 0 and an empty value.
const ConfigCase kConfigCases[] = {
    {"TuneupThenModemCrLf", "TUNEUP=t.bin\r\nMODEM=m.bin\r\n", {2, "t.bin", 1, "m.bin"}, "m.bin", "t.bin"},
    {"ModemThenTuneupLf", "MODEM=m.bin\nTUNEUP=t.bin\n", {1, "m.bin", 2, "t.bin"}, "m.bin", "t.bin"},
    {"KeysInAnyCase", "mOdEm=m\ntuneUP=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"KeyWithMoreLetters", "MODEMFILE=m\nTUNEUPS=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"BlanksBeforeEquals", "MODEM \t =m\nTUNEUP  =t\n", {1, "m", 2, "t"}, "m", "t"},
    {"KeyModeIsUnknown", "MODE=m\nTUNE=t\n", {0, "m", 0, "t"}, "old-modem.bin", "old-tuneup.bin"},
    {"BlankLinesBlanksTabsDigitsSkipped", "\r\n\n   \t42 MODEM=m\n\n \t 7TUNEUP=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"CommentLineUsesARead", "; the paths\nMODEM=m\nTUNEUP=t\n", {0, "", 1, "m"}, "m", "old-tuneup.bin"},
    {"CommentStartingWithModemSetsPath", "; MODEM=c.bin\nTUNEUP=t\n", {1, "c.bin", 2, "t"}, "c.bin", "t"},
    {"SectionHeaderUsesARead", "[Files]\nMODEM=m\nTUNEUP=t\n", {0, "", 1, "m"}, "m", "old-tuneup.bin"},
    {"ThirdEntryNeverRead", "MODEM=a\nTUNEUP=b\nMODEM=c\n", {1, "a", 2, "b"}, "a", "b"},
    {"KeyTwiceSecondWins", "MODEM=a\nMODEM=b\nTUNEUP=t\n", {1, "a", 1, "b"}, "b", "old-tuneup.bin"},
    {"ValueCutAtBlank", "MODEM=my code.bin\nTUNEUP=t\n", {1, "my", 2, "t"}, "my", "t"},
    {"ValueCutAtHighByte",
     "MODEM=ab\xE9"
     "cd.bin\nTUNEUP=t\n",
     {1, "ab", 2, "t"},
     "ab",
     "t"},
    {"ValueStartingWithBlankIsEmpty", "MODEM= m.bin\nTUNEUP=t\n", {1, "", 2, "t"}, "", "t"},
    {"EmptyValueEmptiesPath", "MODEM=\nTUNEUP=t\n", {1, "", 2, "t"}, "", "t"},
    {"EqualsInsideValue", "MODEM=a=b\n", {1, "a=b", 0, ""}, "a=b", "old-tuneup.bin"},
    {"Value255Kept", "MODEM=" + kA255 + "\nTUNEUP=t\n", {1, kA255, 2, "t"}, kA255, "t"},
    {"Value256thCharDroppedRestIsNextEntry", "MODEM=" + kA255 + "XTUNEUP=t\n", {1, kA255, 2, "t"}, kA255, "t"},
    {"LastLineWithoutLineEnd", "TUNEUP=t\nMODEM=m.bin", {2, "t", 1, "m.bin"}, "m.bin", "t"},
    {"EmptyFile", "", {0, "", 0, ""}, "old-modem.bin", "old-tuneup.bin"},
    {"NoEqualsSign", "MODEM m.bin\nTUNEUP t.bin\n", {0, "", 0, ""}, "old-modem.bin", "old-tuneup.bin"},
    {"AtSignSkipped", "@@MODEM=m\n@TUNEUP=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"OnlySkippedBytes", " \t\r\n0123;:@\x80\xC0", {0, "", 0, ""}, "old-modem.bin", "old-tuneup.bin"},
    {"KeyEndsAtFileEnd", "TUNEUP", {0, "", 0, ""}, "old-modem.bin", "old-tuneup.bin"},
    // Beyond the usual text files.
    {"NulBytesSkippedAndEndValue", "\0\0MODEM=m\0x.bin\nTUNEUP=t\n"s, {1, "m", 2, "t"}, "m", "t"},
    {"NulInsideKey", "MO\0DEM=m\nTUNEUP=t\n"s, {0, "m", 2, "t"}, "old-modem.bin", "t"},
    {"HighBytesSkippedBeforeKey", "\xA0\x8D\xB1MODEM=m\nTUNEUP=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"KeyBytesAfterFirstMasked", "M\xCF\xC4\xC5\xCD=m\nTUNEUP=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"HighEqualsSignEndsKey", "MODEM\xBDm\nTUNEUP=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"FirstKeyByteKeepsTopBit", "\xCDODEM=m\nTUNEUP=t\n", {0, "m", 2, "t"}, "old-modem.bin", "t"},
    {"NoLineEndAtAll", "MODEM=m.bin", {1, "m.bin", 0, ""}, "m.bin", "old-tuneup.bin"},
    {"CrOnlyLineEnds", "\rMODEM=m\rTUNEUP=t\r", {1, "m", 2, "t"}, "m", "t"},
    {"MegabyteValueLine", "MODEM=" + kMegabyte + "\nTUNEUP=t\n", {1, kA255, 0, ""}, kA255, "old-tuneup.bin"},
    {"MegabyteLineWithoutEquals", kMegabyte + "\nMODEM=m\n", {0, "", 0, ""}, "old-modem.bin", "old-tuneup.bin"},
    {"Key512BytesEndingInEquals", "MODEM" + std::string(506, 'X') + "=m\nTUNEUP=t\n", {1, "m", 2, "t"}, "m", "t"},
    {"Key513BytesRunsOut",
     "MODEM" + std::string(507, 'X') + "=m\nTUNEUP=t\n",
     {0, "", 0, ""},
     "old-modem.bin",
     "old-tuneup.bin"},
    {"EntryAcrossBufferRefill",
     std::string(4093, ' ') + "MODEM=abcdef\nTUNEUP=t\n",
     {1, "abcdef", 2, "t"},
     "abcdef",
     "t"},
};

// Every row of the table goes through both tests below, first from memory and then from a real
// file.
class ConfigCaseTest : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigCaseTest, EntriesSameWholeAndOneBytePerRead) {
    const ConfigCase& c = GetParam();
    // How the bytes are split among read calls must not change the entries. Comparing the two runs
    // first tells such a fault from a wrong expectation in the table.
    const Entries whole = ReadTwo(WholeSource(c.bytes));
    const Entries bytewise = ReadTwo(OneByteSource(c.bytes));
    EXPECT_EQ(whole, bytewise);
    EXPECT_EQ(whole, c.entries);

    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(chunk == 0 ? "whole" : "one byte per read");
        // Each pass builds a new source, since a source that has been read stays at its end.
        const CodePaths paths = PathsAfter(SourceOf(c.bytes, chunk));
        EXPECT_EQ(paths.modem, c.modem);
        EXPECT_EQ(paths.tuneup, c.tuneup);
    }
}

TEST_P(ConfigCaseTest, ReadConfigFileSetsPaths) {
    const ConfigCase& c = GetParam();
    TempDir dir;
    const std::string name = dir.Path("QUORVEL.ini");
    WriteAll(name, c.bytes);
    CodePaths paths = kOldPaths;
    IoResult result;
    // The result says that the file was read, not that a key was found: the empty file also gives
    // 1 and leaves both paths as they were.
    ASSERT_EQ(ReadConfigFile(name, paths, &result), 1);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(paths.modem, c.modem);
    EXPECT_EQ(paths.tuneup, c.tuneup);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigCaseTest, testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- ReadConfigEntry details -------------------------------------------------

TEST(ReadConfigEntry, SizeBelowOneReadsNothing) {
    ConfigReader in(WholeSource("MODEM=m\n"));
    char value[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(ReadConfigEntry(in, value, 0), 0);
    EXPECT_EQ(ReadConfigEntry(in, value, -1), 0);
    // With no room even for a NUL, the buffer must stay untouched.
    EXPECT_EQ(value[0], 'Z');
    int r = 0;
    EXPECT_EQ(ReadOne(in, r), "m");  // the entry is still there
    EXPECT_EQ(r, 1);
}

TEST(ReadConfigEntry, SmallBufferKeepsSizeMinusOneAndLeavesTheRest) {
    struct Row {
        int size;
        std::string first;
        // 2 when the next read gets to TUNEUP, 0 when letters left over from the value are taken
        // for a key without '='.
        int second_result;
    };
    // "MODEM=abcdef\nTUNEUP=t\n": size bytes of the value are taken, the NUL at
    // size - 1; what remains of the line starts the next read.
    const Row rows[] = {
        {1, "", 0},        // "bcdef\n" is then a key without '='
        {4, "abc", 0},     // "ef\n" likewise
        {6, "abcde", 2},   // the line end is left over and skipped
        {7, "abcdef", 2},  // "abcdef\n" fits, LF included
        {8, "abcdef", 2},
    };
    // With size 4, the bytes "abcd" are taken, "abc" is kept and 'd' is lost, so the next read
    // begins at "ef". With size 6, all of "abcdef" is taken, 'f' is lost and just the line end
    // remains.
    for (const Row& row : rows) {
        SCOPED_TRACE("size " + std::to_string(row.size));
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
            ConfigReader in(SourceOf("MODEM=abcdef\nTUNEUP=t\n", chunk));
            int r = -1;
            EXPECT_EQ(ReadOne(in, r, row.size), row.first);
            EXPECT_EQ(r, 1);
            // The second read has the full buffer size, so its result depends on what the first
            // one left behind.
            ReadOne(in, r);
            EXPECT_EQ(r, row.second_result);
        }
    }
}

TEST(ReadConfigEntry, ReadErrorEndsTheStream) {
    auto calls = std::make_shared<int>(0);
    ConfigReader in(ByteSource{[calls](std::uint8_t* buf, std::size_t len) -> std::ptrdiff_t {
        // Each call after the first fails, so the outcome is the same however often the reader
        // tries again.
        if ((*calls)++ > 0) return -1;
        const std::string text = "MODEM=m.bin";
        const std::size_t n = std::min(len, text.size());
        std::memcpy(buf, text.data(), n);
        return static_cast<std::ptrdiff_t>(n);
    }});
    int r = -1;
    // The error comes before any line end, yet the value read so far is returned whole, as it is
    // at the end of a file.
    EXPECT_EQ(ReadOne(in, r), "m.bin");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ReadOne(in, r), "");
    EXPECT_EQ(r, 0);
}

// ---- ReadConfigFile ----------------------------------------------------------

TEST(ReadConfigFile, OpensReadOnly) {
    TempDir dir;
    const std::string name = dir.Path("QUORVEL.ini");
    WriteAll(name, "MODEM=m\nTUNEUP=t\n");
    CodePaths paths;
    ASSERT_EQ(ReadConfigFile(name, paths, nullptr, test::FaultyFileOps({})), 1);
    // A set, because the number of reads does not matter. A call that creates, writes or renames
    // would add a name and fail the comparison.
    const std::set<std::string> calls(test::CallsLogged().begin(), test::CallsLogged().end());
    EXPECT_EQ(calls, (std::set<std::string>{"open_input", "read", "close"}));
    EXPECT_EQ(paths.modem, "m");
}

TEST(ReadConfigFile, MissingFileFailsAndKeepsPaths) {
    TempDir dir;
    CodePaths paths = kOldPaths;
    IoResult result;
    EXPECT_EQ(ReadConfigFile(dir.Path("QUORVEL.ini"), paths, &result), 0);
    EXPECT_EQ(result.error, test::kFileNotFound);
    EXPECT_EQ(result.Reason(), test::SystemText(test::kFileNotFound));
    // A caller can go on with the paths it had, since a failed open changes neither of them.
    EXPECT_EQ(paths.modem, kOldPaths.modem);
    EXPECT_EQ(paths.tuneup, kOldPaths.tuneup);
}

// ---- LoadCodeImages ----------------------------------------------------------

struct Alert {
    std::string caption, text, reason;
    bool operator==(const Alert&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Alert& a) {
    return os << "{" << a.caption << " | " << a.text << " | " << a.reason << "}";
}

// The image after a load, from the addresses themselves rather than the
// layout constants.
EpromImage FreshImage() {
    EpromImage image;
    // The whole image starts as 0xFF. The two zeroed blocks of 256 bytes, 0x3A00 to 0x3AFF and
    // 0x7A00 to 0x7AFF, lie outside both code areas, so code never covers them.
    image.fill(0xFF);
    std::fill(image.begin() + 0x3A00, image.begin() + 0x3B00, 0x00);
    std::fill(image.begin() + 0x7A00, image.begin() + 0x7B00, 0x00);
    return image;
}
void PutCode(EpromImage& image, std::size_t at, const std::vector<std::uint8_t>& code) {
    // At most 8192 bytes are placed: of a file of 10000 the last 1808 are left out, and after one
    // of 100 the rest of the area keeps its 0xFF. The caller sees to it that the area lies inside
    // the image.
    std::copy_n(code.begin(), std::min<std::size_t>(code.size(), 8192), image.begin() + at);
}

class LoadCodeImagesTest : public testing::Test {
protected:
    void SetUp() override {
        // A value ends at the first byte that is 0x20 or less as a signed char. That covers blanks
        // and control characters, and bytes from 0x80 up, which are negative there.
        ASSERT_TRUE(std::none_of(dir.path.begin(), dir.path.end(), [](char c) {
            return static_cast<signed char>(c) <= 0x20;
        })) << "the scratch directory's path would be cut as a configuration value";
        image.fill(0x5A);  // whatever the last document left
        alert.show = [this](std::string_view caption, std::string_view text, std::string_view reason,
                            std::string_view) {
            // The views are copied into strings, as the text behind them need not outlive the
            // call.
            alerts.push_back({std::string(caption), std::string(text), std::string(reason)});
        };
    }
    void Config(const std::string& text) { WriteAll(config, text); }
    int Load() { return LoadCodeImages(image, paths, alert, config); }

    // Declared before the paths below, which are built from it: members are initialized in the
    // order of their declaration.
    TempDir dir;
    const std::string config = dir.Path("QUORVEL.ini");
    const std::string modem = dir.Path("modem.bin");
    const std::string tuneup = dir.Path("tuneup.bin");
    EpromImage image;
    // Carried from one Load to the next within a test, so a key missing from the second
    // configuration falls back on the first one's path.
    CodePaths paths;
    AlertSink alert;
    std::vector<Alert> alerts;
};

TEST_F(LoadCodeImagesTest, LoadsBothCodeImagesWhateverTheirSize) {
    struct Row {
        std::size_t modem_size, tuneup_size;
    };
    // The sizes cover an exact fit, a file too long, a short one, an empty one and one a single
    // byte short. None of them is an error.
    for (const Row row : {Row{8192, 8192}, Row{8192, 10000}, Row{100, 0}, Row{0, 8191}}) {
        SCOPED_TRACE(std::to_string(row.modem_size) + " / " + std::to_string(row.tuneup_size));
        const auto m = Pattern(row.modem_size, 1), t = Pattern(row.tuneup_size, 99);
        WriteAll(modem, m);
        WriteAll(tuneup, t);
        Config("MODEM=" + modem + "\r\nTUNEUP=" + tuneup + "\r\n");
        // 0x5A is neither the 0xFF nor the 0x00 of a fresh image, so a blank byte the load fails
        // to set shows up, as does code left by the previous row.
        image.fill(0x5A);
        alerts.clear();

        EXPECT_EQ(Load(), 1);
        EpromImage expected = FreshImage();
        PutCode(expected, 0x0000, m);
        PutCode(expected, 0x4000, t);
        EXPECT_TRUE(image == expected);
        EXPECT_TRUE(alerts.empty());
    }
}

TEST_F(LoadCodeImagesTest, PathsKeptWhenTheConfigurationLacksAKey) {
    const auto m = Pattern(300, 1), t1 = Pattern(200, 2), t2 = Pattern(400, 3);
    WriteAll(modem, m);
    WriteAll(tuneup, t1);
    Config("MODEM=" + modem + "\nTUNEUP=" + tuneup + "\n");
    ASSERT_EQ(Load(), 1);

    const std::string tuneup2 = dir.Path("tuneup2.bin");
    WriteAll(tuneup2, t2);
    Config("TUNEUP=" + tuneup2 + "\n");
    EXPECT_EQ(Load(), 1);
    EXPECT_EQ(paths.modem, modem);
    EXPECT_EQ(paths.tuneup, tuneup2);
    // The image still holds the first load here, yet the result must be the same as from a blank
    // one.
    EpromImage expected = FreshImage();
    PutCode(expected, 0x0000, m);
    PutCode(expected, 0x4000, t2);
    EXPECT_TRUE(image == expected);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(LoadCodeImagesTest, FailuresAreShownOnceAndEndTheLoad) {
    const auto m = Pattern(8192, 5), t = Pattern(8192, 6);
    const std::string code_dir = dir.Path("code.d");
    ASSERT_TRUE(test::MakeDir(code_dir));
    const std::string missing = dir.Path("missing.bin");
    const std::string not_found = test::SystemText(test::kFileNotFound);
    // A directory is reported under the same caption as a missing file; the reason alone tells
    // them apart.
    const std::string is_dir = std::strerror(EISDIR);

    struct Row {
        const char* name;
        std::string config;  // "" means no configuration file at all
        Alert alert;
        // The modem code is loaded before the tuneup code, so it is in the image when the tuneup
        // file is the one that fails.
        bool modem_loaded;
    };
    const Row rows[] = {
        {"NoConfigurationFile", "", {kFileNotFoundCaption, config, not_found}, false},
        {"ModemMissingTuneupNotTried",
         "MODEM=" + missing + "\nTUNEUP=" + tuneup + "\n",
         {kFileNotFoundCaption, missing, not_found},
         false},
        {"TuneupMissingModemStays",
         "MODEM=" + modem + "\nTUNEUP=" + missing + "\n",
         {kFileNotFoundCaption, missing, not_found},
         true},
        {"ModemIsADirectory",
         "MODEM=" + code_dir + "\nTUNEUP=" + tuneup + "\n",
         {kFileNotFoundCaption, code_dir, is_dir},
         false},
        {"TuneupIsADirectory",
         "MODEM=" + modem + "\nTUNEUP=" + code_dir + "\n",
         {kFileNotFoundCaption, code_dir, is_dir},
         true},
        {"NoEntriesAndEmptyPaths", "; nothing here\n", {kFileNotFoundCaption, "", not_found}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteAll(modem, m);
        WriteAll(tuneup, t);
        // Takes away the previous row's configuration, so that a row with an empty text really has
        // none. Nothing to remove is no problem.
        std::remove(config.c_str());
        if (!row.config.empty()) Config(row.config);
        // Without this, paths from an earlier row would live on, and the last row, which names no
        // file, would try those instead of an empty path.
        paths = CodePaths{};
        image.fill(0x5A);
        alerts.clear();

        EXPECT_EQ(Load(), 0);
        // Must stop the test on failure, because the next line reads alerts[0].
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], row.alert);
        // Even with no configuration file the 0x5A must be gone: the image is blanked whether or
        // not anything can be loaded.
        EpromImage expected = FreshImage();
        if (row.modem_loaded) PutCode(expected, 0x0000, m);
        EXPECT_TRUE(image == expected);
    }
}

}  // namespace
}  // namespace quorvel
