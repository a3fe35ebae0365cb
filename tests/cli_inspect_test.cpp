// SPDX-License-Identifier: MIT
// quorvel-cli verify, show, diff and export on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <nlohmann/json.hpp>

#include "cli_reasons.hpp"
#include "files/config_file.hpp"
#include "files/hex_export.hpp"
#include "files/plan_file.hpp"
#include "image/image_builder.hpp"
#include "image/image_check.hpp"
#include "image/layout.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::CliRun;
using test::ReadAll;
using test::WriteAll;

CliRun Cli(const std::vector<std::string>& args, const std::string& cwd) {
    return test::RunProgram(QUORVEL_CLI_PATH, args, cwd);
}

std::string Example(const std::string& name) { return test::ExampleText(name); }

// A scratch directory with the examples and one image built from the sample plan.
struct Built {
    Built() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"})
            WriteAll(dir.Path(name), Example(name));
        const CliRun run = Cli({"build", "--plan", "plan.txt", "-o", "good.bin"}, dir.path);
        EXPECT_EQ(run.status, 0) << run.err;
        image = ReadAll(dir.Path("good.bin"));
    }
    // A copy of the good image with bytes put at offset; an empty text flips
    // the lowest bit of the byte there instead.
    std::string Damaged(const std::string& name, std::size_t offset, const std::string& bytes) {
        auto copy = image;
        if (bytes.empty()) copy[offset] ^= 0x01;
        for (std::size_t i = 0; i < bytes.size(); ++i) copy[offset + i] = static_cast<std::uint8_t>(bytes[i]);
        WriteAll(dir.Path(name), copy);
        return name;
    }
    test::TempDir dir;
    std::vector<std::uint8_t> image;
};

TEST(CliVerify, BuiltImageIsCleanAndEachDamageIsNamed) {
    Built b;
    const CliRun clean = Cli({"verify", "good.bin"}, b.dir.path);
    EXPECT_EQ(clean.status, 0) << clean.out;
    const CliRun sums = Cli({"checksum", "good.bin"}, b.dir.path);
    EXPECT_EQ(clean.out, "good.bin: OK (tables, texts and tails match the plan it carries)\n  " +
                             sums.out.substr(std::string("good.bin: ").size()));

    const struct {
        const char* name;
        std::size_t offset;
        std::string bytes;
        std::string finding;
    } cases[] = {
        {"flipped ChannelBlock byte", 0x2000 + 256 * 3 + 40, "",
         "modem ChannelBlock 3: 1 byte(s) differ from the rebuild"},
        {"flipped table byte", 0x6000 + 0x0800 + 5, "", "tune-up modulation tables: 1 byte(s) differ"},
        {"flipped sine byte", 0x2000 + 0x1800 + 64, "", "modem sine table: 1 byte(s) differ"},
        {"flipped fill byte", 0x2000 + 0x1000 + 7, "", "modem 0xFF fill: 1 byte(s) differ"},
        {"flipped notice byte", 0x6000 + 0x1900 + 2, "", "tune-up notice: 1 byte(s) differ"},
        {"byte after a slot's NUL", 0x3A00 + 24 * 2 + 7, "A", "modem text 2 TX: 1 byte(s) differ"},
        {"text edited by hand", 0x3A00 + 24 * 4, "29.9", "modem ChannelBlock 4: "},
        {"tune-up texts differ", 0x7A08 + 24 * 6, "29.1", "tune-up 6: TX text '30.000' and RX text '29.100' differ"},
        {"value out of range", 0x3A08 + 24 * 5, "27.1", "out of range: memory 5, RX, 27.125"},
        {"zero tail touched", 0x3AC0 + 3, "", "modem zero tail: 1 byte(s) are not 0x00 (0x3AC3..0x3AC3)"},
        {"fill tail touched", 0x7F00, "", "tune-up fill tail: 1 byte(s) are not 0xFF (0x7F00..0x7F00)"},
    };
    for (const auto& c : cases) {
        const std::string file = b.Damaged("bad.bin", c.offset, c.bytes);
        const CliRun run = Cli({"verify", file}, b.dir.path);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.out.find(c.finding), std::string::npos) << c.name << ":\n" << run.out;
    }
    WriteAll(b.dir.Path("short.bin"), std::vector<std::uint8_t>(b.image.begin(), b.image.begin() + 30000));
    const CliRun short_file = Cli({"verify", "short.bin"}, b.dir.path);
    EXPECT_EQ(short_file.status, 1);
    EXPECT_NE(short_file.out.find("the file holds 30000 bytes, not 32768"), std::string::npos) << short_file.out;
}

TEST(CliVerify, SeveralFilesAndJson) {
    Built b;
    b.Damaged("bad.bin", 0x2000 + 10, "");
    const CliRun run = Cli({"verify", "good.bin", "bad.bin", "--json"}, b.dir.path);
    EXPECT_EQ(run.status, 1);
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc["format"], 2);
    const auto& json = doc["images"];
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["file"], "good.bin");
    EXPECT_TRUE(json[0]["ok"]);
    EXPECT_FALSE(json[1]["ok"]);
    EXPECT_EQ(json[1]["findings"][0]["region"], "modem ChannelBlock 0");
    EXPECT_EQ(json[1]["findings"][0]["first"], 0x2000 + 10);
}

// A ChannelBlock that is not its rebuild: verify says what its words make,
// the frequencies the radio would really be on.
TEST(CliVerify, AChannelBlockFindingSaysWhatItsWordsMake) {
    Built b;
    b.Damaged("bench.bin", TextSlotOffset(kModemHalf, 1, kTxSlot), "29.900");
    const CliRun text = Cli({"verify", "bench.bin"}, b.dir.path);
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("(0x2145..0x21E8); its words: TX R 2986, N 11423 make 28.500000 MHz (-1400000.057 Hz off), "
                            "RX R 3319, N 12705 make 28.525009 MHz (+9.421 Hz off)\n"),
              std::string::npos)
        << text.out;
    const CliRun json = Cli({"verify", "bench.bin", "--json"}, b.dir.path);
    const auto finding = nlohmann::json::parse(json.out)["images"][0]["findings"][0];
    EXPECT_EQ(finding["tx"]["wanted_mhz"], 29.9);
    EXPECT_EQ(finding["tx"]["makes_mhz"], 28.499999943);
    EXPECT_EQ(finding["tx"]["search_r"], 2432);
    EXPECT_EQ(finding["tx"]["notes"][0], "the image's words are not the search's R 2432, N 9636");
    EXPECT_EQ(finding["rx"]["off_hz"], 9.421);
}

// As cmp: every image given is checked and reported, and an image that
// cannot be read is trouble (2), which outranks a finding (1).
TEST(CliVerify, EveryImageIsCheckedAndTroubleIsTwo) {
    Built b;
    b.Damaged("bad.bin", 0x2000 + 10, "");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out, err;  // lines that must appear
        bool posix = true, windows = true;  // where the case exists
    } rows[] = {
        {"AllSound", {"verify", "good.bin", "good.bin"}, 0, {"good.bin: OK"}, {}},
        {"AFinding", {"verify", "good.bin", "bad.bin"}, 1, {"good.bin: OK", "bad.bin: 1 finding(s)"}, {}},
        {"AMissingFileInTheMiddle",
         {"verify", "good.bin", "none.bin", "bad.bin"},
         2,
         {"good.bin: OK", "bad.bin: 1 finding(s)"},
         {"quorvel-cli: cannot open image 'none.bin'"}},
        {"StandardInputTwice", {"verify", "-", "-"}, 2, {}, {"standard input ('-') can be read only once"}},
        // No shell expands a wildcard on Windows: the program does.
        {"AWildcard", {"verify", "*.bin"}, 1, {"good.bin: OK", "bad.bin: 1 finding(s)"}, {}, false, true},
        {"AWildcardThatMatchesNothing", {"verify", "none*.bin"}, 2, {}, {"cannot open image 'none*.bin'"}, false, true},
    };
    for (const auto& row : rows) {
        if (!QUORVEL_POSIX_OR_WINDOWS(row.posix, row.windows)) continue;
        const CliRun run = Cli(row.args, b.dir.path);
        EXPECT_EQ(run.status, row.status) << row.name << run.err;
        for (const std::string& line : row.out) EXPECT_NE(run.out.find(line), std::string::npos) << row.name << run.out;
        for (const std::string& line : row.err) EXPECT_NE(run.err.find(line), std::string::npos) << row.name << run.err;
    }
    // With --json the document is whole all the same, the unreadable file in it.
    const CliRun json = Cli({"verify", "good.bin", "none.bin", "bad.bin", "--json"}, b.dir.path);
    EXPECT_EQ(json.status, 2);
    const auto doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc["images"].size(), 3u);
    EXPECT_TRUE(doc["images"][0]["ok"]);
    EXPECT_EQ(doc["images"][1]["file"], "none.bin");
    EXPECT_EQ(doc["images"][1]["error"], test::NoSuchFileText());
    EXPECT_FALSE(doc["images"][2]["ok"]);
}

// Lines of a verify run's output, less the checksum line of each image.
std::vector<std::string> ReportLines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line.rfind("  bytes ", 0) != 0) lines.push_back(line);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

// A code area is checked twice: that it is not blank (a load that failed
// leaves it 0xFF, and nothing else verify checks would notice), and with
// --config that it holds its code image as a load leaves it. The
// configuration is read as build reads it, and one that cannot be read is
// trouble before any image is checked.
TEST(CliVerify, CodeAreasAreNeitherBlankNorOtherThanConfigured) {
    Built b;
    const std::vector<std::uint8_t> modem = ReadAll(b.dir.Path("modem.bin"));
    const std::vector<std::uint8_t> tuneup = ReadAll(b.dir.Path("tuneup.bin"));
    const std::vector<std::uint8_t> blank(kCodeSize, 0xFF);
    // The good image with other code areas.
    auto with_code = [&](const std::string& name, const std::vector<std::uint8_t>& in_modem,
                         const std::vector<std::uint8_t>& in_tuneup) {
        auto copy = b.image;
        std::copy(in_modem.begin(), in_modem.end(), copy.begin() + kModemHalf + kCodeOffset);
        std::copy(in_tuneup.begin(), in_tuneup.end(), copy.begin() + kTuneupHalf + kCodeOffset);
        WriteAll(b.dir.Path(name), copy);
    };
    with_code("blank-modem.bin", blank, tuneup);
    with_code("blank-tuneup.bin", modem, blank);
    with_code("blank-both.bin", blank, blank);
    with_code("swapped.bin", tuneup, modem);
    b.Damaged("one-byte.bin", 0x0123, "");
    WriteAll(b.dir.Path("missing-code.ini"), std::string("MODEM=modem.bin\nTUNEUP=missing.bin\n"));
    // A short code image: the load leaves the rest of its area 0xFF, and so
    // must the image.
    WriteAll(b.dir.Path("short-modem.bin"), std::vector<std::uint8_t>(modem.begin(), modem.begin() + 100));
    WriteAll(b.dir.Path("short.ini"), std::string("MODEM=short-modem.bin\nTUNEUP=tuneup.bin\n"));
    ASSERT_EQ(Cli({"build", "--plan", "plan.txt", "--config", "short.ini", "-o", "short.bin"}, b.dir.path).status, 0);
    // Paths as build takes them: relative to the current folder, and "-" the file of that name.
    ASSERT_TRUE(std::filesystem::create_directory(b.dir.Path("etc")));
    WriteAll(b.dir.Path("etc/radio.ini"), std::string("tuneup=tuneup.bin\nmodem=modem.bin\n"));
    WriteAll(b.dir.Path("dash.ini"), std::string("MODEM=-\nTUNEUP=tuneup.bin\n"));
    WriteAll(b.dir.Path("-"), modem);
    // The editor's failed loads, then Ok: no configuration at all, and one
    // whose tune-up code image is missing.
    {
        const test::WorkIn here(b.dir, "", {});
        PlanFile plan;
        std::string error;
        ASSERT_EQ(ParsePlanText(Example("plan.txt"), plan, error), 1) << error;
        for (const auto& [config, name] :
             {std::pair{"none.ini", "failed-load.bin"}, std::pair{"missing-code.ini", "failed-tuneup.bin"}}) {
            EpromImage image{};
            CodePaths paths;
            ASSERT_EQ(LoadCodeImages(image, paths, AlertSink{[](auto, auto, auto, auto) {}}, config), 0) << config;
            BuildImage(image, plan.plan);
            WriteAll(b.dir.Path(name), std::vector<std::uint8_t>(image.begin(), image.end()));
        }
    }

    const std::string ok = ": OK (tables, texts and tails match the plan it carries)";
    auto ok_as = [](const std::string& config) {
        return ": OK (tables, texts and tails match the plan it carries; code images as '" + config + "' names them)";
    };
    const std::string blank_modem = "  modem code image: blank, all 8192 bytes are 0xFF (0x0000..0x1FFF)";
    const std::string blank_tuneup = "  tune-up code image: blank, all 8192 bytes are 0xFF (0x4000..0x5FFF)";
    // The sample code images differ in 5 bytes of each 16-byte line ("MODEM  ROM" and "TUNEUP ROM").
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out;  // every line but the checksums, exactly
        std::string err;               // must appear
    } rows[] = {
        {"BlankModemArea", {"blank-modem.bin"}, 1, {"blank-modem.bin: 1 finding(s)", blank_modem}, ""},
        {"BlankTuneupArea", {"blank-tuneup.bin"}, 1, {"blank-tuneup.bin: 1 finding(s)", blank_tuneup}, ""},
        {"BothBlank", {"blank-both.bin"}, 1, {"blank-both.bin: 2 finding(s)", blank_modem, blank_tuneup}, ""},
        {"EditorImageAfterNoConfiguration",
         {"failed-load.bin"},
         1,
         {"failed-load.bin: 2 finding(s)", blank_modem, blank_tuneup},
         ""},
        {"EditorImageAfterAMissingTuneupImage",
         {"failed-tuneup.bin"},
         1,
         {"failed-tuneup.bin: 1 finding(s)", blank_tuneup},
         ""},
        // Only the configuration tells these from the right code.
        {"SwappedWithoutConfig", {"swapped.bin"}, 0, {"swapped.bin" + ok}, ""},
        {"OneByteWithoutConfig", {"one-byte.bin"}, 0, {"one-byte.bin" + ok}, ""},
        {"SoundWithConfig", {"--config", "QUORVEL.ini", "good.bin"}, 0, {"good.bin" + ok_as("QUORVEL.ini")}, ""},
        {"OneByteDiffers",
         {"--config", "QUORVEL.ini", "one-byte.bin"},
         1,
         {"one-byte.bin: 1 finding(s)", "  modem code image: 1 byte(s) differ from 'modem.bin' (0x0123..0x0123)"},
         ""},
        {"Swapped",
         {"--config", "QUORVEL.ini", "swapped.bin"},
         1,
         {"swapped.bin: 2 finding(s)",
          "  modem code image: holds the tune-up code image 'tuneup.bin': 2560 byte(s) differ from 'modem.bin' "
          "(0x0000..0x1FF5)",
          "  tune-up code image: holds the modem code image 'modem.bin': 2560 byte(s) differ from 'tuneup.bin' "
          "(0x4000..0x5FF5)"},
         ""},
        {"BlankAndNotTheConfiguredImage",
         {"--config", "QUORVEL.ini", "blank-modem.bin"},
         1,
         {"blank-modem.bin: 2 finding(s)", blank_modem,
          "  modem code image: 8192 byte(s) differ from 'modem.bin' (0x0000..0x1FFF)"},
         ""},
        {"ShortCodeImageLoadedSo", {"--config", "short.ini", "short.bin"}, 0, {"short.bin" + ok_as("short.ini")}, ""},
        {"ShortCodeImageAgainstAFullArea",
         {"--config", "short.ini", "good.bin"},
         1,
         {"good.bin: 1 finding(s)", "  modem code image: 8092 byte(s) differ from 'short-modem.bin' (0x0064..0x1FFF)"},
         ""},
        {"ConfigElsewhereCodeHere",
         {"--config", "etc/radio.ini", "good.bin"},
         0,
         {"good.bin" + ok_as("etc/radio.ini")},
         ""},
        {"DashIsTheFileNamedDash", {"--config", "dash.ini", "good.bin"}, 0, {"good.bin" + ok_as("dash.ini")}, ""},
        {"ConfigCannotBeRead",
         {"--config", "none.ini", "blank-modem.bin"},
         2,
         {},
         "quorvel-cli: cannot read configuration file 'none.ini': " + test::NoSuchFileText() +
             "\nquorvel-cli: no image checked\n"},
        {"CodeImageCannotBeRead",
         {"--config", "missing-code.ini", "good.bin", "--json"},
         2,
         {},
         "quorvel-cli: cannot read tune-up code image 'missing.bin' (named by 'missing-code.ini'): " +
             test::NoSuchFileText() + "\n"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"verify"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun run = Cli(args, b.dir.path);
        EXPECT_EQ(run.status, row.status) << row.name << ": " << run.err;
        EXPECT_EQ(ReportLines(run.out), row.out) << row.name << ":\n" << run.out;
        EXPECT_NE(run.err.find(row.err), std::string::npos) << row.name << ": " << run.err;
        if (row.err.empty()) {
            EXPECT_EQ(run.err, "") << row.name;
        }
    }

    const CliRun json =
        Cli({"verify", "--json", "--config", "QUORVEL.ini", "swapped.bin", "blank-tuneup.bin"}, b.dir.path);
    EXPECT_EQ(json.status, 1);
    const auto doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc["images"].size(), 2u);
    EXPECT_EQ(doc["images"][0]["findings"][1], (nlohmann::json{{"kind", "code"},
                                                               {"region", "tune-up code image"},
                                                               {"file", "tuneup.bin"},
                                                               {"count", 2560},
                                                               {"first", 0x4000},
                                                               {"last", 0x5FF5},
                                                               {"holds", "modem.bin"}}));
    EXPECT_EQ(
        doc["images"][1]["findings"],
        (nlohmann::json{{{"kind", "blank_code"}, {"region", "tune-up code image"}, {"first", 0x4000}, {"last", 0x5FFF}},
                        {{"kind", "code"},
                         {"region", "tune-up code image"},
                         {"file", "tuneup.bin"},
                         {"count", 8192},
                         {"first", 0x4000},
                         {"last", 0x5FFF},
                         {"holds", nullptr}}}));

    // The configuration and its code images are inputs: standard output
    // must be none of them (`verify --config QUORVEL.ini good.bin >> modem.bin`).
    const std::vector<std::uint8_t> before = ReadAll(b.dir.Path("modem.bin"));
    std::FILE* out = std::fopen(b.dir.Path("modem.bin").c_str(), "ab");
    ASSERT_NE(out, nullptr);
    const CliRun onto = test::RunProgram(QUORVEL_CLI_PATH, {"verify", "--config", "QUORVEL.ini", "good.bin"},
                                         b.dir.path, test::Redirect{test::kPiped, fileno(out)});
    std::fclose(out);
    EXPECT_EQ(onto.status, 2);
    EXPECT_NE(onto.err.find("cannot write to standard output: it is the same file as the modem code image 'modem.bin'"),
              std::string::npos)
        << onto.err;
    EXPECT_EQ(ReadAll(b.dir.Path("modem.bin")), before);
}

TEST(CliShow, GivesThePlanBackInEachFormat) {
    Built b;
    const CliRun text = Cli({"show", "good.bin"}, b.dir.path);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
              "record     TX/RX   RC wanted MHz    R     N  makes MHz   off Hz off ppm search err Hz");
    // A row per frequency; the search's error of 8 Hz is against its
    // single-precision target, the radio is 9.421 Hz off.
    EXPECT_NE(text.out.find("\nmemory 1   RX       5     28.525 3319 12705  28.525009   +9.421  +0.330"
                            "             8\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\ntune-up 7  RX             29.100 2752 10689  29.100001   +0.552  +0.019"),
              std::string::npos)
        << text.out;

    const CliRun csv = Cli({"show", "good.bin", "--format", "csv"}, b.dir.path);
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "record,number,tx_mhz,rx_mhz,rc,tx_r,tx_n,tx_makes_mhz,tx_off_hz,tx_off_ppm,tx_target_hz,tx_search_r,"
              "tx_search_n,tx_search_err_hz,tx_in_band,tx_n_fits,rx_r,rx_n,rx_makes_mhz,rx_off_hz,rx_off_ppm,"
              "rx_target_hz,rx_search_r,rx_search_n,rx_search_err_hz,rx_in_band,rx_n_fits");
    EXPECT_NE(csv.out.find("\nmemory,1,28.500,28.525,5,2986,11423,28.499999943,-0.057,-0.002,39192444,2986,11423,0,"
                           "true,true,3319,12705,28.525009421,+9.421,+0.330,39217444,3319,12705,8,true,true\n"),
              std::string::npos)
        << csv.out;
    // The CSV is a plan: building from it gives the same image.
    WriteAll(b.dir.Path("plan.csv"), csv.out);
    const CliRun rebuild = Cli({"build", "--plan", "plan.csv", "-o", "again.bin"}, b.dir.path);
    EXPECT_EQ(rebuild.status, 0) << rebuild.err;
    EXPECT_EQ(ReadAll(b.dir.Path("again.bin")), b.image);

    const CliRun json = Cli({"show", "good.bin", "--format", "json"}, b.dir.path);
    EXPECT_EQ(json.status, 0);
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["format"], 2);
    EXPECT_EQ(doc["file"], "good.bin");
    const auto& rows = doc["records"];
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[1]["rx_mhz"], 28.525);
    EXPECT_EQ(rows[1]["rc"], 5);
    EXPECT_EQ(rows[1]["rx"], nlohmann::json::parse(R"({"wanted_mhz": 28.525, "r": 3319, "n": 12705,
        "makes_mhz": 28.525009421, "off_hz": 9.421, "off_ppm": 0.33, "target_hz": 39217444.0, "search_r": 3319,
        "search_n": 12705, "search_err_hz": 8.0, "in_band": true, "n_fits": true, "notes": []})"));
    EXPECT_EQ(rows[15]["record"], "tuneup");
    EXPECT_EQ(rows[15]["tx_text"], "29.100");

    const CliRun bad = Cli({"show", "good.bin", "--format", "xml"}, b.dir.path);
    EXPECT_EQ(bad.status, 2);
}

// The example plan's TX frequencies as the radio makes them from the image's
// words, less the synthesizer offset: hertz off although the search's own
// error is 0 for every one of them.
TEST(CliShow, TheExamplePlansRealOffsets) {
    Built b;
    const CliRun json = Cli({"show", "good.bin", "--format", "json"}, b.dir.path);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto rows = nlohmann::json::parse(json.out)["records"];
    const double tx_off[] = {+2.455, -0.057, -1.130, -0.824, -0.037, -0.195, +1.392, -2.161};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(rows[i]["tx"]["off_hz"].get<double>(), tx_off[i], 1e-9) << "memory " << i;
        EXPECT_EQ(rows[i]["tx"]["search_err_hz"], 0.0) << "memory " << i;
    }
    EXPECT_NEAR(rows[1]["rx"]["off_hz"].get<double>(), 9.421, 1e-9);
    const CliRun text = Cli({"show", "good.bin"}, b.dir.path);
    for (const char* off : {"+2.455", "-0.057", "-1.130", "-0.824", "-0.037", "-0.195", "+1.392", "-2.161"}) {
        EXPECT_NE(text.out.find(std::string("   ") + off + "  "), std::string::npos) << off << "\n" << text.out;
    }
}

// Words that are not the search's, and frequencies outside the band or not
// above zero, each with its note; a frequency of an image built without the
// range check is flagged, not refused.
TEST(CliShow, NotesOfWordsAndFrequenciesThatAreNotWhatTheyShouldBe) {
    Built b;
    std::string plan = Example("plan.txt");
    plan.replace(plan.find("29.500    29.500"), 16, "31.000    500.00");
    plan.replace(plan.find("28.125"), 6, "0.0000");
    WriteAll(b.dir.Path("wide.txt"), plan);
    ASSERT_EQ(Cli({"build", "--plan", "wide.txt", "-o", "wide.bin", "--no-range-check"}, b.dir.path).status, 0);
    const CliRun run = Cli({"show", "wide.bin", "--format", "json"}, b.dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = nlohmann::json::parse(run.out)["records"];
    EXPECT_EQ(rows[4]["tx"]["in_band"], false);
    EXPECT_EQ(rows[4]["tx"]["n_fits"], true);
    EXPECT_EQ(rows[4]["tx"]["notes"], nlohmann::json::parse(R"(["outside the 28-30 MHz band"])"));
    EXPECT_EQ(rows[4]["rx"]["in_band"], false);
    EXPECT_EQ(rows[4]["rx"]["n_fits"], false);
    EXPECT_EQ(rows[4]["rx"]["n"], 40042);
    EXPECT_EQ(rows[4]["rx"]["search_n"], 105578);
    EXPECT_EQ(rows[4]["rx"]["makes_mhz"], 182.995134779);
    EXPECT_EQ(rows[7]["tx"]["n_fits"], nullptr);
    EXPECT_EQ(rows[7]["tx"]["makes_mhz"], nullptr);
    EXPECT_EQ(rows[7]["tx"]["search_err_hz"], nullptr);
    const CliRun text = Cli({"show", "wide.bin"}, b.dir.path);
    EXPECT_EQ(text.out.find("search err Hz  notes\n"), text.out.find('\n') - 20) << text.out;
    EXPECT_NE(text.out.find("  outside the 28-30 MHz band; N 105578 does not fit the 16-bit loop word, which holds "
                            "40042\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  not above zero: no divider search; R 0 makes no frequency\n"), std::string::npos)
        << text.out;

    // Memory 2's TX loop word with its lowest bit flipped (sequence position 71).
    const std::size_t lowest = 0x2000 + 0x200 + 32 * 7 + 8;
    b.Damaged("edited.bin", lowest, std::string(1, static_cast<char>(b.image[lowest] ^ 0x80)));
    const CliRun edited = Cli({"show", "edited.bin"}, b.dir.path);
    EXPECT_NE(edited.out.find("memory 2   TX      12     29.000 2586 10018  28.996037 -3962.847 -136.650"
                              "             0  the image's words are not the search's R 2586, N 10019\n"),
              std::string::npos)
        << edited.out;
}

// A wanted frequency no radio can have (a worn text reading 1e300) gives
// figures in exponent form, in show, dividers and the plot alike, never
// hundreds of digits.
TEST(CliShow, AFigureNoRadioCanHaveIsWrittenShort) {
    Built b;
    const std::string image(b.image.begin(), b.image.end());
    b.Damaged("worn.bin", image.find("28.000"), "1e300 ");
    const CliRun show = Cli({"show", "worn.bin"}, b.dir.path);
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("     1e300  3032 11451  28.000002  -1e+306 -1000000.000 "), std::string::npos) << show.out;
    const CliRun dividers = Cli({"dividers", "1e300"}, b.dir.path);
    EXPECT_NE(dividers.out.find("    1e+300       inf "), std::string::npos) << dividers.out;
    ASSERT_EQ(Cli({"plot", "worn.bin", "-o", "worn.svg"}, b.dir.path).status, 0);
    const std::vector<std::uint8_t> svg = test::ReadAll(b.dir.Path("worn.svg"));
    EXPECT_NE(std::string(svg.begin(), svg.end())
                  .find("Largest offset of the plan: memory 0 TX at 1e+300 MHz, -1e+306 Hz (-1000000.000 ppm)"),
              std::string::npos);
    for (const std::string* out : {&show.out, &dividers.out}) {
        std::istringstream lines(*out);
        for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 200u) << line;
    }
}

// diff names the files' real sizes, and an image it cannot read is trouble.
TEST(CliDiff, SizesAreTheFilesAndTroubleIsTwo) {
    Built b;
    std::vector<std::uint8_t> doubled = b.image;
    doubled.insert(doubled.end(), b.image.begin(), b.image.end());
    WriteAll(b.dir.Path("double.bin"), doubled);
    const CliRun json = Cli({"diff", "good.bin", "double.bin", "--json"}, b.dir.path);
    EXPECT_EQ(json.status, 1);
    const auto out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["format"], 1);
    ASSERT_FALSE(out["changes"].empty());
    EXPECT_EQ(out["changes"][0], (nlohmann::json{{"kind", "size"}, {"a", 32768}, {"b", 65536}}));
    const CliRun text = Cli({"diff", "good.bin", "double.bin"}, b.dir.path);
    EXPECT_NE(text.out.find("file sizes differ: 32768 and 65536 bytes"), std::string::npos) << text.out;
    const CliRun missing = Cli({"diff", "good.bin", "none.bin"}, b.dir.path);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("quorvel-cli: cannot open image 'none.bin'"), std::string::npos) << missing.err;
}

TEST(CliDiff, NamesExactlyTheChannelsThatChanged) {
    Built b;
    std::string plan = Example("plan.txt");
    plan.replace(plan.find("29.250    28.750"), 16, "29.300    28.750");  // memory 3 TX
    plan.replace(plan.find("     35"), 7, "     33");                     // memory 7 RC
    WriteAll(b.dir.Path("plan2.txt"), plan);
    ASSERT_EQ(Cli({"build", "--plan", "plan2.txt", "-o", "new.bin"}, b.dir.path).status, 0);
    const CliRun run = Cli({"diff", "good.bin", "new.bin"}, b.dir.path);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < run.out.size();) {
        const auto end = run.out.find('\n', at);
        lines.push_back(run.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0].rfind("modem ChannelBlock 3: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("modem ChannelBlock 7: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "modem text 3 TX: '29.250' -> '29.300'");
    EXPECT_EQ(lines[3], "modem text 7 RC: '  35' -> '  33'");

    const CliRun same = Cli({"diff", "good.bin", "good.bin"}, b.dir.path);
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "the images are equal\n");

    // Code images: the count of differing bytes and the first and last offsets.
    b.Damaged("code.bin", 0x0100, "XYZ");
    const CliRun json = Cli({"diff", "good.bin", "code.bin", "--json"}, b.dir.path);
    const auto out = nlohmann::json::parse(json.out);
    EXPECT_FALSE(out["equal"]);
    ASSERT_EQ(out["changes"].size(), 1u);
    EXPECT_EQ(out["changes"][0]["region"], "modem code image");
    EXPECT_EQ(out["changes"][0]["first"], 0x0100);
    EXPECT_EQ(out["changes"][0]["last"], 0x0102);
}

// The load file is the library's text for the image, byte for byte (LF line
// ends on every system), and srec_cat reads the image back from it. srec_cat
// is a Linux program here: on Windows the text alone is compared, which the
// golden records of hex_export_test hold on both systems.
TEST(CliExport, RoundTripsThroughSrecCat) {
    Built b;
    const struct {
        const char* format;
        ExportFormat library_format;
        const char* srec_cat_format;
    } cases[] = {{"ihex", ExportFormat::kIntelHex, "-Intel"}, {"srec", ExportFormat::kSRecord, "-Motorola"}};
    for (const auto& c : cases) {
        const CliRun run = Cli({"export", "good.bin", "--format", c.format, "-o", "out.load"}, b.dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto written = ReadAll(b.dir.Path("out.load"));
        EXPECT_EQ(std::string(written.begin(), written.end()),
                  ExportText(b.image, c.library_format, "good.bin", ExportLayout{}))
            << c.format;
        // srecord reads it back on Linux: there is no srec_cat on Windows.
        if (!test::kOnWindows) {
            const CliRun back =
                test::RunProgram(test::FindProgram("srec_cat"),
                                 {"out.load", c.srec_cat_format, "-o", "back.bin", "-Binary"}, b.dir.path);
            ASSERT_EQ(back.status, 0) << "srec_cat (Debian package srecord): " << back.err;
            EXPECT_EQ(ReadAll(b.dir.Path("back.bin")), b.image) << c.format;
        }
    }
    const CliRun bad = Cli({"export", "good.bin", "--format", "bin", "-o", "x"}, b.dir.path);
    EXPECT_EQ(bad.status, 2);
}

// '-' is standard input for every image argument and standard output for
// every -o: each command gives through the streams exactly what it gives
// with files. Binary data is never written to a terminal.
TEST(CliStreams, DashIsStandardInputAndOutput) {
    Built b;
    const std::string image(b.image.begin(), b.image.end());
    auto file_output = [&](const std::vector<std::string>& args, const std::string& out) {
        EXPECT_EQ(Cli(args, b.dir.path).status, 0);
        const auto bytes = ReadAll(b.dir.Path(out));
        return std::string(bytes.begin(), bytes.end());
    };
    const struct {
        const char* name;
        std::vector<std::string> args;  // run with the image on standard input
        std::string expected;           // standard output
    } rows[] = {
        {"ShowFromStandardInput", {"show", "-"}, Cli({"show", "good.bin"}, b.dir.path).out},
        {"ReportFromStandardInput",
         {"report", "-", "-o", "-"},
         " File = standard input" +
             Cli({"report", "good.bin"}, b.dir.path).out.substr(std::string(" File = good.bin").size())},
        {"VerifyFromStandardInput",
         {"verify", "-"},
         "standard input" + Cli({"verify", "good.bin"}, b.dir.path).out.substr(8)},
        {"DiffWithStandardInput", {"diff", "-", "good.bin"}, "the images are equal\n"},
        {"ExportToStandardOutput",
         {"export", "-", "--format", "ihex", "-o", "-"},
         file_output({"export", "good.bin", "--format", "ihex", "-o", "good.hex"}, "good.hex")},
        {"BuildToStandardOutput", {"build", "--plan", "plan.txt", "-o", "-"}, image},
        {"PlotToStandardOutput",
         {"plot", "-", "-o", "-"},
         file_output({"plot", "good.bin", "-o", "good.svg"}, "good.svg")},
    };
    for (const auto& row : rows) {
        const test::Descriptor in = test::Descriptor::ToRead(b.dir.Path("good.bin"));
        const CliRun run =
            test::RunProgram(QUORVEL_CLI_PATH, row.args, b.dir.path, test::Redirect{in.fd, test::kPiped});
        EXPECT_EQ(run.status, 0) << row.name << ": " << run.err;
        EXPECT_EQ(run.out, row.expected) << row.name;
    }
    const std::vector<std::string> listed = test::ListDir(b.dir.path);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "-"), 0) << "a file named '-' was made";

    // A terminal as standard output (on Windows a console, where one can be
    // made): the image is refused, text is not.
    {
        test::Terminal tty;
        if (tty.fd >= 0) {
            const CliRun image_out = test::RunProgram(QUORVEL_CLI_PATH, {"build", "--plan", "plan.txt", "-o", "-"},
                                                      b.dir.path, test::Redirect{test::kPiped, tty.fd});
            EXPECT_EQ(image_out.status, 1);
            EXPECT_NE(image_out.err.find("quorvel-cli: refusing to write the binary image to a terminal"),
                      std::string::npos)
                << image_out.err;
            const CliRun text = test::RunProgram(QUORVEL_CLI_PATH, {"report", "good.bin", "-o", "-"}, b.dir.path,
                                                 test::Redirect{test::kPiped, tty.fd});
            EXPECT_EQ(text.status, 0) << text.err;
            // Nor a PNG, where the build can paint one.
            const CliRun png = test::RunProgram(QUORVEL_CLI_PATH, {"plot", "good.bin", "--format", "png", "-o", "-"},
                                                b.dir.path, test::Redirect{test::kPiped, tty.fd});
            EXPECT_EQ(png.status, 1);
            EXPECT_NE(png.err.find(test::kOnWindows ? "PNG output needs cairo"
                                                    : "quorvel-cli: refusing to write the PNG picture to a terminal"),
                      std::string::npos)
                << png.err;
        }
    }
    // The null device is a character device, but no terminal: it takes the image.
    const test::Descriptor null = test::Descriptor::ToWrite(test::kNullDevice);
    ASSERT_GE(null.fd, 0);
    const CliRun to_null = test::RunProgram(QUORVEL_CLI_PATH, {"build", "--plan", "plan.txt", "-o", "-"}, b.dir.path,
                                            test::Redirect{test::kPiped, null.fd});
    EXPECT_EQ(to_null.status, 0) << to_null.err;
    EXPECT_EQ(to_null.err, "");
}

// A console as standard output, the terminal of Windows (a pseudo-terminal
// on POSIX): the image is refused, text is not, and text beyond the
// console's code page shows as itself (on Windows the program writes it as
// UTF-16, not as UTF-8 bytes).
TEST(CliStreams, AConsoleTakesTextButNotTheImage) {
    Built b;
    test::Terminal console;
    if (console.fd < 0) GTEST_SKIP() << "no console can be made here (under Wine: no display; run under xvfb-run)";
    const CliRun tty = test::RunProgram(QUORVEL_CLI_PATH, {"build", "--plan", "plan.txt", "-o", "-"}, b.dir.path,
                                        test::Redirect{test::kPiped, console.fd});
    EXPECT_EQ(tty.status, 1);
    EXPECT_NE(tty.err.find("quorvel-cli: refusing to write the binary image to a terminal"), std::string::npos)
        << tty.err;
    WriteAll(b.dir.Path("Küste Ωμέγα.bin"), b.image);
    const CliRun text = test::RunProgram(QUORVEL_CLI_PATH, {"checksum", "Küste Ωμέγα.bin"}, b.dir.path,
                                         test::Redirect{test::kPiped, console.fd});
    EXPECT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> shown = console.Rows();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& row) {
        return row.rfind("K\u00fcste \u03a9\u03bc\u03ad\u03b3\u03b1.bin: bytes 32768, sum32 0x", 0) == 0;
    })) << "the console shows something else";
}

}  // namespace
}  // namespace quorvel
