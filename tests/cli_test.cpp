// SPDX-License-Identifier: MIT
// quorvel-cli run as a process on real files in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "cli_reasons.hpp"
#include "files/config_file.hpp"
#include "files/plan_file.hpp"
#include "image/divider_search_internal.hpp"
#include "image/image_builder.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

using test::CliRun;

// Runs the program at QUORVEL_CLI_PATH as a child process with cwd as its current directory, so
// relative names in args, such as "plan.txt", are looked up in the scratch directory. The input
// string is what the child reads on standard input, empty unless a test passes a plan or other
// bytes.
CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = "") {
    return test::RunProgram(QUORVEL_CLI_PATH, args, cwd, input);
}

std::string Example(const std::string& name) { return test::ExampleText(name); }

// A scratch directory holding the examples: configuration, code images, plan.
struct Bench {
    // Member dir is constructed before this body runs, so the copies have a directory to go to.
    // Tests overwrite or remove these copies at will, which is why most make a new Bench for each
    // run that must start from the plain examples.
    Bench() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"}) {
            WriteAll(dir.Path(name), Example(name));
        }
    }
    TempDir dir;
};

// Counts occurrences, not lines: the search resumes one character after each hit, so a needle
// found twice on a line counts twice and overlapping hits count too ("aa" in "aaa" gives 2). The
// result is the number of lines when needle is "\n" or occurs once per line.
std::size_t CountLines(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Goes full circle: the plan becomes an image in a child process, the image is compared with one
// built here through the library calls, and report must turn it back into the very text of the
// plan.
TEST(CliBuild, ExamplePlanBuildsAndReportsBack) {
    Bench bench;
    const CliRun build = RunCli({"build", "--plan", "plan.txt", "-o", "sample.bin"}, bench.dir.path);
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.err, "");
    const auto image = ReadAll(bench.dir.Path("sample.bin"));
    // The size has to be settled before anything else: the comparison with expected runs for
    // image.size() elements, and the loops below index both halves up to their ends.
    ASSERT_EQ(image.size(), kImageSize);

    // The same bytes as a load and a build in this process.
    PlanFile plan;
    std::string error;
    // ParsePlanText answers 1 for a plan it has read; anything else stops the test here with the
    // parser's own message.
    ASSERT_EQ(ParsePlanText(Example("plan.txt"), plan, error), 1) << error;
    EpromImage expected{};
    CodePaths paths;
    int loaded = 0;
    {
        // The load is given no directory, so it depends on the surroundings that this object sets
        // up. The inner block ends its lifetime straight after the load, while loaded, declared
        // outside, keeps the result for the check that follows.
        const test::WorkIn here(bench.dir, "", {});
        loaded = LoadCodeImages(expected, paths, AlertSink{[](auto, auto, auto, auto) {}});
    }
    ASSERT_EQ(loaded, 1);
    // The order matters: LoadCodeImages fills expected with the code first, then BuildImage writes
    // the plan's values into that same array. The child's build is held to the result of these two
    // steps.
    BuildImage(expected, plan.plan);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), expected.begin()));

    // The code images are in place, and the bytes behind each TableBlock are as a load leaves them.
    const auto modem = ReadAll(bench.dir.Path("modem.bin"));
    const auto tuneup = ReadAll(bench.dir.Path("tuneup.bin"));
    // Both comparisons run over the whole length of the code file, so each file must appear
    // unbroken from the start of its half: modem.bin at the front of the image, tuneup.bin from
    // kTuneupHalf.
    EXPECT_TRUE(std::equal(modem.begin(), modem.end(), image.begin()));
    EXPECT_TRUE(std::equal(tuneup.begin(), tuneup.end(), image.begin() + kTuneupHalf));
    // Each half ends in two runs: zeros from kZeroTailOffset up to but not including
    // kFillTailOffset, then 0xFF to the end of the half. The number printed on a mismatch is the
    // offset within the half, so it does not say which half was wrong.
    for (std::size_t half : {kModemHalf, kTuneupHalf}) {
        for (std::size_t i = kZeroTailOffset; i < kFillTailOffset; ++i) EXPECT_EQ(image[half + i], 0x00) << i;
        for (std::size_t i = kFillTailOffset; i < kHalfSize; ++i) EXPECT_EQ(image[half + i], 0xFF) << i;
    }

    const CliRun report = RunCli({"report", "sample.bin"}, bench.dir.path);
    EXPECT_EQ(report.status, 0) << report.err;
    // Equality with the plan depends on the image being called sample.bin. Report puts the name it
    // was given into its first line (ImagesOfAnySize checks this), so under another name the text
    // would differ from plan.txt in that line.
    EXPECT_EQ(report.out, Example("plan.txt"));
    EXPECT_EQ(report.err, "");

    // With -o the same table goes to the file and standard output stays empty. The file is
    // compared as a whole, so an added or missing line end would also show.
    const CliRun to_file = RunCli({"report", "sample.bin", "-o", "sample.txt"}, bench.dir.path);
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    const auto written = ReadAll(bench.dir.Path("sample.txt"));
    EXPECT_EQ(std::string(written.begin(), written.end()), Example("plan.txt"));
}

// The entries of etc/radio.ini are in lower case and in the opposite order to those of the other
// tests, yet the image must match that of the default configuration. Neither the case of the keys
// nor their order may matter.
TEST(CliBuild, PlanFromStandardInputAndConfigElsewhere) {
    Bench bench;
    // The folder will hold nothing but radio.ini, so a build that looked for the code images
    // beside the configuration would not find them.
    ASSERT_TRUE(std::filesystem::create_directory(bench.dir.Path("etc")));
    // Code image paths are opened as written: relative to the current directory.
    WriteAll(bench.dir.Path("etc/radio.ini"), std::string("tuneup=tuneup.bin\nmodem=modem.bin\n"));
    const CliRun run = RunCli({"build", "--plan", "-", "-o", "out.bin", "--config", "etc/radio.ini"}, bench.dir.path,
                              Example("plan.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    const CliRun again = RunCli({"build", "--plan", "plan.txt", "-o", "again.bin"}, bench.dir.path);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadAll(bench.dir.Path("out.bin")), ReadAll(bench.dir.Path("again.bin")));
}

// A build's command line in the plain form (each option once, its value the
// next word) is read without CLI11; every line must come out as it does
// through CLI11, which reads the same line with one option as --name=value.
// The lines that are not plain (a value CLI11 refuses, an option twice, one
// it does not know) are CLI11's in both forms, and must stay its errors.
TEST(CliBuild, PlainCommandLinesBuildAsCli11ReadsThem) {
    // Both argument lists leave out the leading "build", which the loop adds. The status and the
    // standard input apply to both forms of a row.
    struct Row {
        const char* name;
        std::vector<std::string> plain, cli11;
        int status;
        std::string input;
    };
    const std::string plan = Example("plan.txt");
    std::string wide = plan;
    // The new number has as many characters as the old one, so the columns after it stay where
    // they are. If the example held no "30.000", replace would throw std::out_of_range instead of
    // leaving the plan unchanged.
    wide.replace(wide.find("30.000"), 6, "31.000");  // outside the band
    // Status 1 marks a line that was understood but whose work failed, such as a report read as
    // CSV or a value outside the band; status 2 marks a line that was refused. FlagTwice gives 0,
    // because -v takes no value and may be repeated, while --plan may not.
    const Row rows[] = {
        {"Minimal", {"--plan", "plan.txt", "-o", "a.bin"}, {"--plan=plan.txt", "-o", "a.bin"}, 0, ""},
        {"LongOutputFirst",
         {"--output", "a.bin", "--plan", "plan.txt"},
         {"--output=a.bin", "--plan", "plan.txt"},
         0,
         ""},
        {"OtherConfiguration",
         {"--plan", "plan.txt", "-o", "a.bin", "--config", "swapped.ini"},
         {"--plan", "plan.txt", "-o", "a.bin", "--config=swapped.ini"},
         0,
         ""},
        {"PlanFormatReport",
         {"--plan", "plan.txt", "--plan-format", "report", "-o", "a.bin"},
         {"--plan", "plan.txt", "--plan-format=report", "-o", "a.bin"},
         0,
         ""},
        {"PlanFormatCsvOfAReport",
         {"--plan-format", "csv", "--plan", "plan.txt", "-o", "a.bin"},
         {"--plan-format=csv", "--plan", "plan.txt", "-o", "a.bin"},
         1,
         ""},
        {"OutOfRange", {"--plan", "wide.txt", "-o", "a.bin"}, {"--plan=wide.txt", "-o", "a.bin"}, 1, ""},
        {"RangeCheckOff",
         {"--no-range-check", "--plan", "wide.txt", "-o", "a.bin"},
         {"--no-range-check", "--plan=wide.txt", "-o", "a.bin"},
         0,
         ""},
        {"Verbose",
         {"--plan", "plan.txt", "-o", "a.bin", "-v"},
         {"--plan=plan.txt", "-o", "a.bin", "--verbose"},
         0,
         ""},
        {"StandardOutput", {"--plan", "plan.txt", "-o", "-", "--verbose"}, {"--plan=plan.txt", "-o", "-", "-v"}, 0, ""},
        {"StandardInput", {"--plan", "-", "-o", "a.bin"}, {"--plan=-", "-o", "a.bin"}, 0, plan},
        {"MissingPlan", {"--plan", "none.txt", "-o", "a.bin"}, {"--plan=none.txt", "-o", "a.bin"}, 1, ""},
        // Not plain: CLI11's to read and refuse.
        {"PlanTwice",
         {"--plan", "plan.txt", "--plan", "plan.txt", "-o", "a.bin"},
         {"--plan=plan.txt", "--plan", "plan.txt", "-o", "a.bin"},
         2,
         ""},
        {"EmptyName", {"--plan", "", "-o", "a.bin"}, {"--plan", "", "--output=a.bin"}, 2, ""},
        {"UnknownPlanFormat",
         {"--plan", "plan.txt", "--plan-format", "xml", "-o", "a.bin"},
         {"--plan", "plan.txt", "--plan-format", "xml", "--output=a.bin"},
         2,
         ""},
        {"OptionWhereAValueGoes",
         {"--plan", "--config", "x.ini", "-o", "a.bin"},
         {"--plan", "--config", "x.ini", "--output=a.bin"},
         2,
         ""},
        {"NoOutput", {"--plan", "plan.txt"}, {"--plan=plan.txt"}, 2, ""},
        {"NoValueAtTheEnd", {"--plan", "plan.txt", "-o"}, {"--plan=plan.txt", "-o"}, 2, ""},
        // CLI11 takes the word after an option that needs a value for that
        // value, even one that looks like an option.
        {"DashedValue", {"--plan", "plan.txt", "-o", "-x"}, {"--plan=plan.txt", "-o", "-x"}, 0, ""},
        {"OptionNameAsTheValue",
         {"--plan", "plan.txt", "-o", "--verbose"},
         {"--plan=plan.txt", "-o", "--verbose"},
         0,
         ""},
        {"UnknownOption",
         {"--plan", "plan.txt", "-o", "a.bin", "--bogus"},
         {"--plan=plan.txt", "-o", "a.bin", "--bogus"},
         2,
         ""},
        {"FlagTwice",
         {"--plan", "plan.txt", "-o", "a.bin", "-v", "-v"},
         {"--plan=plan.txt", "-o", "a.bin", "-v", "-v"},
         0,
         ""},
        {"Help", {"--plan", "plan.txt", "--help"}, {"--plan=plan.txt", "--help"}, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> files[2];
        CliRun runs[2];
        for (int form = 0; form < 2; ++form) {
            // A new directory for each form, not one per row: files left by the first form would
            // otherwise appear in the second form's listing and hide an output it failed to write.
            Bench bench;
            WriteAll(bench.dir.Path("wide.txt"), wide);
            // Exchanges the two code images. In OtherConfiguration, a form that lost its --config
            // would therefore build its halves the other way round, and its a.bin would differ.
            WriteAll(bench.dir.Path("swapped.ini"), std::string("MODEM=tuneup.bin\nTUNEUP=modem.bin\n"));
            std::vector<std::string> args = {"build"};
            const std::vector<std::string>& rest = form == 0 ? row.plain : row.cli11;
            args.insert(args.end(), rest.begin(), rest.end());
            runs[form] = RunCli(args, bench.dir.path, row.input);
            // Takes in the whole directory instead of a.bin alone. The rows with dashed values
            // save to files called "-x" and "--verbose", and a stray file left by one form must
            // count as a difference. Name and bytes are joined, so comparing the lists checks
            // both.
            for (const std::string& name : test::ListDir(bench.dir.path)) {
                const auto bytes = ReadAll(bench.dir.Path(name));
                files[form].push_back(name + ": " + std::string(bytes.begin(), bytes.end()));
            }
        }
        // The table's status is compared with the plain form alone; the next line ties the other
        // form to it, so together they pin both. These checks do not stop the test, so later rows
        // still run after a mismatch.
        EXPECT_EQ(runs[0].status, row.status) << runs[0].err;
        EXPECT_EQ(runs[0].status, runs[1].status);
        EXPECT_EQ(runs[0].out, runs[1].out);
        EXPECT_EQ(runs[0].err, runs[1].err);
        EXPECT_EQ(files[0], files[1]);
    }
}

// The CSV of show as a spreadsheet set to German saves it, ';' or tab between
// cells and a decimal comma in every number, builds the image of the plan it
// came from, byte for byte.
TEST(CliBuild, DecimalCommaPlanBuildsTheSameImage) {
    Bench bench;
    ASSERT_EQ(RunCli({"build", "--plan", "plan.txt", "-o", "a.bin"}, bench.dir.path).status, 0);
    const CliRun show = RunCli({"show", "a.bin", "--format", "csv"}, bench.dir.path);
    ASSERT_EQ(show.status, 0) << show.err;
    // Makes sure the CSV has decimal points and comma separators to begin with. Without them the
    // exchange below would change nothing and the test would pass without trying a decimal comma.
    ASSERT_NE(show.out.find(",28.525,"), std::string::npos) << show.out;
    for (const char separator : {';', '\t'}) {
        std::string german = show.out;
        // Both exchanges have to happen in one pass, with each character judged by its original
        // value: ",28.525," becomes ";28,525;". Changing points to commas first and commas to
        // separators afterwards would turn the new decimal commas into separators too and split
        // the numbers.
        for (char& c : german) c = c == '.' ? ',' : c == ',' ? separator : c;
        WriteAll(bench.dir.Path("german.csv"), german);
        const CliRun run = RunCli({"build", "--plan", "german.csv", "-o", "b.bin"}, bench.dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        // The separator is printed as its character code, 59 for the semicolon and 9 for the tab,
        // since a bare tab would be invisible in the failure message.
        EXPECT_EQ(ReadAll(bench.dir.Path("b.bin")), ReadAll(bench.dir.Path("a.bin"))) << int{separator};
    }
}

// QUORVEL_SEARCH_PATH forces the divider search's path: every path this
// processor runs builds the same image; a name that is no path is refused,
// naming it, before anything is written.
TEST(CliBuild, SearchPathSettingForcesAPathOrIsRefused) {
    Bench bench;
    // The reference is built before this test sets the variable, and the images of the forced
    // paths are measured against it.
    ASSERT_EQ(RunCli({"build", "--plan", "plan.txt", "-o", "auto.bin"}, bench.dir.path).status, 0);
    for (const char* name : {"auto", "scalar", "sse2", "avx2", "avx2fma", "phase"}) {
        SearchPath path;
        ASSERT_TRUE(ParseSearchPath(name, &path));
        // Each name must be known everywhere, but a path that this processor cannot run is passed
        // over. How many paths get built and compared therefore depends on the machine.
        if (!PathRunsOn(path, ProcessorFeatures())) continue;
        const test::ScopedEnv forced("QUORVEL_SEARCH_PATH", name);
        const CliRun run = RunCli({"build", "--plan", "plan.txt", "-o", "forced.bin"}, bench.dir.path);
        // Must stop the test, not just record a failure: forced.bin is reused by each pass, and
        // after a failed build the comparison would read the image of the path before it.
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(ReadAll(bench.dir.Path("forced.bin")), ReadAll(bench.dir.Path("auto.bin"))) << name;
    }
    const test::ScopedEnv wrong("QUORVEL_SEARCH_PATH", "fastest");
    const CliRun run = RunCli({"build", "--plan", "plan.txt", "-o", "wrong.bin"}, bench.dir.path);
    // A wrong setting counts as a usage error, status 2, like an unknown option, although it comes
    // from the environment and the command line itself is correct.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "quorvel-cli: QUORVEL_SEARCH_PATH='fastest': no such search path (auto, scalar, sse2, avx2, avx2fma or "
              "phase)\n");
    EXPECT_FALSE(std::filesystem::exists(bench.dir.Path("wrong.bin")));
}

// "-" in a configuration file and as --config is the file named "-" in the
// current folder, never standard input: standard input is fed other bytes,
// and the halves of the image tell which file was read.
TEST(CliBuild, DashInTheConfigurationIsTheFileNamedDash) {
    // The file's bytes and the piped bytes have the same length, so size cannot tell them apart.
    // Only the contents of the image show which one was read.
    const std::vector<std::uint8_t> dash_code = test::Pattern(kCodeSize, 11);
    const std::vector<std::uint8_t> piped_code = test::Pattern(kCodeSize, 22);
    const std::string piped(piped_code.begin(), piped_code.end());
    // Serves the "--config -" row as both QUORVEL.ini and standard input. If the build took its
    // configuration from either of them, the halves would come out exchanged; only the file named
    // "-" puts modem.bin in the modem half.
    const std::string swapped = "MODEM=tuneup.bin\nTUNEUP=modem.bin\n";
    const struct {
        const char* name;
        std::string config;   // QUORVEL.ini
        bool dash_is_config;  // the file "-" holds the configuration (else dash_code)
        std::vector<std::string> args;
        std::string input;
        const char* modem;  // the file the modem half must hold, "" when nothing is built
        const char* tuneup;
        std::string message;
    } rows[] = {
        {"MODEM=-", "MODEM=-\nTUNEUP=tuneup.bin\n", false, {}, piped, "-", "tuneup.bin", ""},
        {"TUNEUP=-", "MODEM=modem.bin\nTUNEUP=-\n", false, {}, piped, "modem.bin", "-", ""},
        {"MODEM=- beside a plan on standard input",
         "MODEM=-\nTUNEUP=tuneup.bin\n",
         false,
         {"--plan", "-"},
         Example("plan.txt"),
         "-",
         "tuneup.bin",
         ""},
        {"--config -", swapped, true, {"--config", "-"}, swapped, "modem.bin", "tuneup.bin", ""},
        {"MODEM=- with no file named -",
         "MODEM=-\nTUNEUP=tuneup.bin\n",
         false,
         {},
         piped,
         "",
         "",
         "cannot read modem code image '-' (named by 'QUORVEL.ini'): " + test::NoSuchFileText()},
    };
    for (const auto& row : rows) {
        Bench bench;
        WriteAll(bench.dir.Path("QUORVEL.ini"), row.config);
        // An empty modem name marks the row in which the build has to fail. That row also gets no
        // file called "-", so the name in its configuration leads nowhere.
        const bool built = *row.modem != '\0';
        if (row.dash_is_config) {
            WriteAll(bench.dir.Path("-"), std::string("MODEM=modem.bin\nTUNEUP=tuneup.bin\n"));
        } else if (built) {
            WriteAll(bench.dir.Path("-"), dash_code);
        }
        std::vector<std::string> args = {"build", "-o", "out.bin"};
        // A row that brings its own --plan must not get a second one, because a repeated --plan is
        // refused with status 2 (see PlanTwice) and the row would fail for the wrong reason.
        if (std::find(row.args.begin(), row.args.end(), "--plan") == row.args.end()) {
            args.insert(args.end(), {"--plan", "plan.txt"});
        }
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun run = RunCli(args, bench.dir.path, row.input);
        // Standard input holds a full code image in this row too, so a build that fell back on it
        // would have data to work with. The failure must name "-" as a file that does not exist.
        if (!built) {
            EXPECT_EQ(run.status, 1) << row.name;
            EXPECT_NE(run.err.find(row.message), std::string::npos) << row.name << ": " << run.err;
            EXPECT_FALSE(test::Exists(bench.dir.Path("out.bin"))) << row.name;
            continue;
        }
        ASSERT_EQ(run.status, 0) << row.name << ": " << run.err;
        const auto image = ReadAll(bench.dir.Path("out.bin"));
        ASSERT_EQ(image.size(), kImageSize) << row.name;
        // For each half, compares the first kCodeSize bytes of the named file with the image from
        // kCodeOffset into that half. The file may be longer, but a shorter one must stop the test
        // first, or the comparison would read past its end.
        for (const auto& [half, file] : {std::pair{kModemHalf, row.modem}, std::pair{kTuneupHalf, row.tuneup}}) {
            const auto code = ReadAll(bench.dir.Path(file));
            ASSERT_GE(code.size(), kCodeSize) << row.name << ": " << file;
            EXPECT_TRUE(std::equal(code.begin(), code.begin() + kCodeSize, image.begin() + half + kCodeOffset))
                << row.name << ": the half at " << half << " does not hold " << file;
        }
    }
}

// An empty config leaves the example's QUORVEL.ini in place, which differs from "-", where the
// file is removed. The messages are searched for as parts of standard error, so their order and
// the text between them are not checked.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    std::string config;  // contents of QUORVEL.ini; "-" removes it
    int status;
    std::vector<std::string> messages;  // each must appear on standard error
};

TEST(CliBuild, FailuresWriteNothing) {
    std::string out_of_range = Example("plan.txt");
    out_of_range.replace(out_of_range.find("28.525"), 6, "27.999");    // memory 1 RX
    out_of_range.replace(out_of_range.find("     34"), 7, "  65535");  // memory 6 RC, 16 bits: -1
    out_of_range.replace(out_of_range.find("29.100"), 6, "30.001");    // tune-up 7
    // Status 2 goes with a command line that is refused, status 1 with files or values that fail
    // later. In the section header case "[images]" takes the first of the two reads and MODEM the
    // second, so the TUNEUP line is not reached although it is there.
    const FailureCase cases[] = {
        {"no configuration file",
         {"build", "--plan", "plan.txt", "-o", "out.bin"},
         "-",
         1,
         {"quorvel-cli: cannot read configuration file 'QUORVEL.ini': " + test::NoSuchFileText(), "nothing written"}},
        {"configuration names a missing modem image",
         {"build", "--plan", "plan.txt", "-o", "out.bin"},
         "MODEM=missing.bin\nTUNEUP=tuneup.bin\n",
         1,
         {"cannot read modem code image 'missing.bin' (named by 'QUORVEL.ini'): " + test::NoSuchFileText()}},
        {"configuration without a tune-up entry",
         {"build", "--plan", "plan.txt", "-o", "out.bin"},
         "; comment\nMODEM=modem.bin\n",
         1,
         {"configuration file 'QUORVEL.ini' names no tune-up code image: it needs a TUNEUP=<file> entry among its "
          "first two entries (only the first two entries are read)"}},
        {"a section header uses up a read",
         {"build", "--plan", "plan.txt", "-o", "out.bin"},
         "[images]\nMODEM=modem.bin\nTUNEUP=tuneup.bin\n",
         1,
         {"names no tune-up code image: it needs a TUNEUP=<file> entry among its first two entries"}},
        {"a folder as the configuration",
         {"build", "--plan", "plan.txt", "--config", ".", "-o", "out.bin"},
         "",
         1,
         {"cannot read configuration file '.': " + test::IsADirectoryText()}},
        {"an empty output name",
         {"build", "--plan", "plan.txt", "-o", ""},
         "",
         2,
         {"quorvel-cli: --output: a file name must not be empty"}},
        {"missing plan",
         {"build", "--plan", "nope.txt", "-o", "out.bin"},
         "",
         1,
         {"cannot read plan 'nope.txt': " + test::NoSuchFileText()}},
        {"three values out of range",
         {"build", "--plan", "bad.txt", "-o", "out.bin"},
         "",
         1,
         {"out of range: memory 1, RX, 27.999 (allowed 28..30 MHz; line 6)",
          "out of range: memory 6, RC, -1 (from '65535') (allowed 1..35; line 11)",
          "out of range: tune-up 7, Tuneup, 30.001 (allowed 28..30 MHz; line 12)", "3 value(s) out of range"}},
        {"malformed plan",
         {"build", "--plan", "short.txt", "-o", "out.bin"},
         "",
         1,
         {"plan 'short.txt', line 5: expected 5 fields"}},
        {"output directory missing",
         {"build", "--plan", "plan.txt", "-o", "no/such/dir/out.bin"},
         "",
         1,
         {"cannot save 'no/such/dir/out.bin': " + test::NoSuchFolderText()}},
        {"no output given",
         {"build", "--plan", "plan.txt"},
         "",
         2,
         {"quorvel-cli: --output is required", "run 'quorvel-cli build --help'"}},
        {"unknown option",
         {"build", "--plan", "plan.txt", "-o", "out.bin", "--fast"},
         "",
         2,
         {"quorvel-cli: ", "--fast"}},
        {"no subcommand", {}, "", 2, {"quorvel-cli: A subcommand is required"}},
    };
    for (const FailureCase& c : cases) {
        Bench bench;
        WriteAll(bench.dir.Path("bad.txt"), out_of_range);
        WriteAll(bench.dir.Path("short.txt"), std::string(" heading\n\n\n\n   0 29 29 1\n"));
        if (c.config == "-") {
            ASSERT_TRUE(std::filesystem::remove(bench.dir.Path("QUORVEL.ini")));
        } else if (!c.config.empty()) {
            WriteAll(bench.dir.Path("QUORVEL.ini"), c.config);
        }
        const CliRun run = RunCli(c.args, bench.dir.path);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        for (const std::string& m : c.messages)
            EXPECT_NE(run.err.find(m), std::string::npos) << c.name << ": " << run.err;
        EXPECT_FALSE(test::Exists(bench.dir.Path("out.bin"))) << c.name;
        // Bench writes four files and the two plans above make six, or five when QUORVEL.ini was
        // removed. Both plans are written for every case, needed or not, so that this count holds,
        // and a temporary file left by a failed save would break it.
        EXPECT_EQ(test::ListDir(bench.dir.path).size(), c.config == "-" ? 5u : 6u) << c.name;  // no stray files
    }
}

// Extreme numbers are refused with the range check on and built with it off, and report must then
// still print them in a readable form.
TEST(CliBuild, RangeCheckOffBuildsAnyNumbers) {
    Bench bench;
    const std::string mhz[] = {"0", "1e300", "-1e300", "-0", "100", "1e-3", "29", std::string(30, '7')};
    const std::string rc[] = {"0", "1", "-1", "-0", "100", "-32768", "29", "7281"};
    std::string plan;
    // Row i uses mhz[i] for both frequencies and for the tune-up value, with rc[i] in between. The
    // text has no heading lines and single spaces between fields, so this also tries a plan not
    // laid out like a report.
    for (int i = 0; i < 8; ++i)
        plan += std::to_string(i) + " " + mhz[i] + " " + mhz[i] + " " + rc[i] + " " + mhz[i] + "\n";
    WriteAll(bench.dir.Path("wild.txt"), plan);
    const CliRun checked = RunCli({"build", "--plan", "wild.txt", "-o", "out.bin"}, bench.dir.path);
    EXPECT_EQ(checked.status, 1);
    // Only row 6, with 29 everywhere, lies within all limits. The other seven rows have three bad
    // frequencies each, which is 21 already, so 8 is a loose lower bound that does not depend on
    // how the messages are worded in detail.
    EXPECT_GE(CountLines(checked.err, "out of range"), 8u);
    const CliRun run = RunCli({"build", "--plan", "wild.txt", "-o", "out.bin", "--no-range-check"}, bench.dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const CliRun report = RunCli({"report", "out.bin"}, bench.dir.path);
    EXPECT_EQ(report.status, 0);
    // The four rows show how the text changes with size: three decimals for 0 and 29, an exponent
    // for 1e300 and for thirty sevens, which round to 7.78e29. Searching with the leading spaces
    // and the line end pins the column widths as well.
    EXPECT_NE(report.out.find("   0       0.000     0.000       0        0.000\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("   1      1e+300    1e+300       1       1e+300\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("   6      29.000    29.000      29       29.000\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("   7     7.78e29   7.78e29    7281      7.78e29\n"), std::string::npos) << report.out;
}

// An image is verified by reading its texts back and rebuilding: a value
// whose text reads back as another value, one that builds other bytes, makes
// an image that verify rejects. Build refuses exactly those, range check or
// not; every image it saves verifies. Each row is also built here without
// the build command's refusal, and verify must reject that image exactly when
// build refused the row.
TEST(CliBuild, RefusesExactlyTheValuesVerifyWouldFindRebuiltOtherwise) {
    // The values serve as indexes into the arrays at and columns below, so the order here must
    // match the order there.
    enum Field { kTx, kRx, kTune };
    const struct {
        const char* name;
        Field field;  // of memory 1 (line 6 of the plan)
        const char* value;
        // True for the values inside the band, which have to be judged with the range check on.
        // The others need --no-range-check, or the range check would refuse them before their text
        // mattered.
        bool range_check;
        const char* text;       // the image's text for the value, where build refuses it
        const char* read_back;  // what that text reads as
    } rows[] = {
        {"the least denormal", kTx, "4.9e-324", false, " 0.000", "0"},
        {"a denormal", kRx, "2.2e-310", false, " 0.000", "0"},
        {"the largest double: its text reads as infinity", kTune, "1.7976931348623157e308", false, "1.8e308", "inf"},
        {"in the band with a fourth decimal", kTx, "28.5004", true, "28.500", "28.5"},
        {"in the band, rounded up to its edge", kRx, "29.9995", true, "30.000", "30"},
        {"28.5", kTx, "28.5", true, nullptr, nullptr},
        {"29.999", kTune, "29.999", true, nullptr, nullptr},
        {"0, out of range", kTx, "0", false, nullptr, nullptr},
        {"a huge value whose text reads back exactly", kRx, "1e300", false, nullptr, nullptr},
        // Its text reads back as 28, which builds the same bytes: verify accepts it.
        {"28.0000001", kTx, "28.0000001", true, nullptr, nullptr},
    };
    const std::string line = "   1      28.500    28.525       5       28.500\n";
    for (const auto& row : rows) {
        Bench bench;
        const bool refused = row.text != nullptr;
        std::string edited = line;
        // Where the three numbers start in line, counted from 0: TX at 10, RX at 20, tune-up at
        // 41. One number is replaced per row, so the offsets are still right when it is used, even
        // if the new value is longer than six characters and pushes the rest along.
        const std::size_t at[] = {10, 20, 41};
        edited.replace(at[row.field], 6, row.value);
        std::string plan_text = Example("plan.txt");
        plan_text.replace(plan_text.find(line), line.size(), edited);
        WriteAll(bench.dir.Path("p.txt"), plan_text);

        // The image of the plan as the builder makes it, refused or not.
        PlanFile plan;
        std::string error;
        ASSERT_EQ(ParsePlanText(plan_text, plan, error), 1) << row.name << ": " << error;
        EpromImage direct{};
        CodePaths paths;
        {
            const test::WorkIn here(bench.dir, "", {});
            ASSERT_EQ(LoadCodeImages(direct, paths, AlertSink{[](auto, auto, auto, auto) {}}), 1) << row.name;
        }
        // BuildImage is called directly, without the command's refusal, so an image exists for the
        // refused values too and verify has something to reject.
        BuildImage(direct, plan.plan);
        WriteAll(bench.dir.Path("direct.bin"), std::vector<std::uint8_t>(direct.begin(), direct.end()));
        const CliRun verify = RunCli({"verify", "--json", "direct.bin"}, bench.dir.path);
        const auto findings = nlohmann::json::parse(verify.out)["images"][0]["findings"];
        // Two kinds of finding are kept apart. "region" means the rebuilt bytes differ, which must
        // match build's refusal; "range" means a value outside the limits, which build accepts
        // with --no-range-check.
        bool rebuilt_otherwise = false, out_of_range = false;
        for (const auto& f : findings) {
            rebuilt_otherwise = rebuilt_otherwise || f["kind"] == "region";
            out_of_range = out_of_range || f["kind"] == "range";
        }
        EXPECT_EQ(rebuilt_otherwise, refused) << row.name << ": " << verify.out;
        // Either kind of finding gives status 1. For the value 0 verify thus answers 1 because of
        // the range alone, although build accepts the value and the image rebuilds the same.
        EXPECT_EQ(verify.status, rebuilt_otherwise || out_of_range ? 1 : 0) << row.name;

        std::vector<std::string> args = {"build", "--plan", "p.txt", "-o", "out.bin"};
        if (!row.range_check) args.push_back("--no-range-check");
        const CliRun build = RunCli(args, bench.dir.path);
        if (!refused) {
            ASSERT_EQ(build.status, 0) << row.name << ": " << build.err;
            // An accepted value must give the same bytes as the direct build, so the command's
            // check changes nothing in what it saves.
            EXPECT_EQ(ReadAll(bench.dir.Path("out.bin")), ReadAll(bench.dir.Path("direct.bin"))) << row.name;
            continue;
        }
        const char* columns[] = {"memory 1, TX, ", "memory 1, RX, ", "tune-up 1, Tuneup, "};
        EXPECT_EQ(build.status, 1) << row.name;
        // The message quotes the value as the plan wrote it, then the image's text and what that
        // reads as: for 28.5004 the text '28.500' and 28.5. For the largest double the text is
        // rounded up to 1.8e308, more than a double can hold, and so reads as inf.
        EXPECT_NE(build.err.find("reads back as another value: " + std::string(columns[row.field]) + row.value +
                                 " (its text in the image, '" + row.text + "', reads back as " + row.read_back),
                  std::string::npos)
            << row.name << ": " << build.err;
        EXPECT_NE(build.err.find("1 value(s) whose text reads back as another value; nothing written"),
                  std::string::npos)
            << row.name << ": " << build.err;
        // The refusal must stand on its own. The values outside the band were passed with
        // --no-range-check, and the refused ones inside it break no limit.
        EXPECT_EQ(build.err.find("out of range"), std::string::npos) << row.name << ": " << build.err;
        EXPECT_FALSE(test::Exists(bench.dir.Path("out.bin"))) << row.name;
        // Element 4 is the output name, after "build", "--plan", "p.txt" and "-o". Anything that
        // changes the start of args has to change this index too.
        args[4] = "-";  // nor anything on standard output
        const CliRun piped = RunCli(args, bench.dir.path);
        EXPECT_EQ(piped.status, 1) << row.name;
        EXPECT_TRUE(piped.out.empty()) << row.name << ": " << piped.out.size() << " bytes on standard output";
    }
}

TEST(CliReport, ImagesOfAnySize) {
    TempDir dir;
    std::mt19937 rng(99);
    std::vector<std::uint8_t> random(kImageSize);
    // The remainder is 0 to 254, so the bytes run from 1 to 255. With no NUL in the image, a
    // reader that looked for the end of a text would not find one and has to stop at the field's
    // own limit. The fixed seed gives the same bytes in every run.
    for (auto& b : random) b = static_cast<std::uint8_t>(1 + rng() % 255);  // no NUL anywhere
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* warning;
    } cases[] = {
        {"empty.bin", {}, "holds 0 bytes, not 32768"},
        {"short.bin", std::vector<std::uint8_t>(1000, 0x41), "holds 1000 bytes"},
        {"exact.bin", std::vector<std::uint8_t>(kImageSize, 0xFF), nullptr},
        {"long.bin", std::vector<std::uint8_t>(40000, 0x20), "holds 40000 bytes, not 32768; only its first 32768"},
        {"random.bin", random, nullptr},
        // A name given in UTF-8 (on Windows in UTF-16) is the file's name and is shown as it is.
        {"Küste.bin", std::vector<std::uint8_t>(kImageSize, 0x00), nullptr},
    };
    for (const auto& c : cases) {
        WriteAll(dir.Path(c.name), c.bytes);
        const CliRun run = RunCli({"report", c.name}, dir.path);
        // A wrong size is worth a warning but is no failure: even an empty file gives a full table
        // and status 0. Only a file that cannot be opened, tried after the loop, gives status 1.
        EXPECT_EQ(run.status, 0) << c.name << run.err;
        // Twelve lines are the four of the heading part and the eight rows. The random image is
        // held to the same count, so a line feed among its bytes must not reach the output as a
        // line break.
        EXPECT_EQ(CountLines(run.out, "\n"), 12u) << c.name;
        // Calling rfind with position 0 tries a match at the very start and nowhere else, so this
        // asks whether the output begins with the file's name line.
        EXPECT_EQ(run.out.rfind(std::string(" File = ") + c.name + "\n\n", 0), 0u) << c.name;
        if (c.warning) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.name << run.err;
        } else {
            EXPECT_EQ(run.err, "") << c.name;
        }
    }
    const CliRun missing = RunCli({"report", "missing.bin"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open image 'missing.bin': " + test::NoSuchFileText()), std::string::npos)
        << missing.err;
}

TEST(CliDividers, TextAndJson) {
    TempDir dir;
    // In the expected table the target is the wanted frequency plus 10692444 Hz: 29 MHz gives
    // 39692444. The ppm column is the error in Hz divided by the wanted MHz, so -1.130 / 29 gives
    // -0.039.
    const CliRun text = RunCli({"dividers", "29.000", "29.001", "31"}, dir.path);
    ASSERT_EQ(text.status, 0) << text.err;
    // The search's error (0 and 4 Hz, against its single-precision target)
    // beside what the radio really makes, 1.130 and 2.439 Hz low.
    EXPECT_EQ(
        text.out,
        "wanted MHz target Hz    R     N  makes MHz   off Hz off ppm search err Hz  notes\n"
        "        29  39692444 2586 10019  28.999999   -1.130  -0.039             0\n"
        "    29.001  39693444 2158  8361  29.000998   -2.439  -0.084             4\n"
        "        31  41692444 3178 12933  31.000000   +0.236  +0.008             0  outside the 28-30 MHz band\n");
    // Without a note the heading names none, and the table fits 80 columns.
    EXPECT_EQ(RunCli({"dividers", "28"}, dir.path).out,
              "wanted MHz target Hz    R     N  makes MHz   off Hz off ppm search err Hz\n"
              "        28  38692444 3032 11451  28.000002   +2.455  +0.088             0\n");

    const CliRun json = RunCli({"dividers", "28", "--json"}, dir.path);
    ASSERT_EQ(json.status, 0) << json.err;
    // Compared as text and not as parsed JSON, which pins the order of the keys, the indentation
    // and the number format. The figures agree with the table: 28 MHz plus 2.455 Hz is
    // 28.000002455.
    EXPECT_EQ(json.out,
              "{\n  \"format\": 2,\n  \"frequencies\": [\n    {\n      \"wanted_mhz\": 28.0,\n      \"r\": 3032,\n"
              "      \"n\": 11451,\n      \"makes_mhz\": 28.000002455,\n      \"off_hz\": 2.455,\n"
              "      \"off_ppm\": 0.088,\n      \"target_hz\": 38692444.0,\n      \"search_r\": 3032,\n"
              "      \"search_n\": 11451,\n      \"search_err_hz\": 0.0,\n      \"in_band\": true,\n"
              "      \"n_fits\": true,\n      \"notes\": []\n    }\n  ]\n}\n");

    // 500 MHz needs an N the 16-bit loop word cannot hold: flagged apart
    // from being outside the band, and the frequency shown is what the word
    // the image would hold makes, 317 MHz below it.
    const CliRun far = RunCli({"dividers", "500"}, dir.path);
    // A frequency the radio could not use is still a valid question, so the answer carries notes
    // and the status stays 0.
    EXPECT_EQ(far.status, 0);
    EXPECT_NE(far.out.find("182.995135 -317004865.221 -634009.730             0  outside the 28-30 MHz band; N 105578 "
                           "does not fit the 16-bit loop word, which would hold 40042\n"),
              std::string::npos)
        << far.out;
    const auto far_json = nlohmann::json::parse(RunCli({"dividers", "500", "31", "--json"}, dir.path).out);
    const auto& f500 = far_json["frequencies"][0];
    EXPECT_EQ(f500["in_band"], false);
    EXPECT_EQ(f500["n_fits"], false);
    // The search's own result stays visible beside what the word would hold: 105578 - 65536 =
    // 40042. The search error is 0 because it belongs to search_n, while makes_mhz follows from
    // the cut-off n.
    EXPECT_EQ(f500["search_n"], 105578);
    EXPECT_EQ(f500["n"], 40042);
    EXPECT_EQ(f500["search_err_hz"], 0.0);
    EXPECT_EQ(f500["makes_mhz"], 182.995134779);
    // The counterpart to 500 MHz: 31 MHz lies outside the band but its N of 12933 fits 16 bits.
    // This shows that the two flags are set independently and that the results keep the order of
    // the arguments.
    const auto& f31 = far_json["frequencies"][1];
    EXPECT_EQ(f31["in_band"], false);
    EXPECT_EQ(f31["n_fits"], true);
    EXPECT_EQ(f31["notes"], nlohmann::json::parse(R"(["outside the 28-30 MHz band"])"));

    // Each must be refused as a usage error that quotes the argument: no number, trailing letters,
    // zero, a negative number that looks like an option, one too large for a double, and an empty
    // word, for which the message has to contain ''.
    for (const char* bad : {"abc", "29.5xyz", "0", "-29", "1e999", ""}) {
        const CliRun run = RunCli({"dividers", bad}, dir.path);
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find(std::string("'") + bad + "'"), std::string::npos) << bad << run.err;
    }
}

TEST(Cli, HelpAndVersion) {
    TempDir dir;
    const CliRun help = RunCli({"--help"}, dir.path);
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"build", "report", "dividers", "Exit status"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    for (const char* sub : {"build", "report", "dividers"}) {
        const CliRun run = RunCli({sub, "--help"}, dir.path);
        EXPECT_EQ(run.status, 0) << sub;
        EXPECT_NE(run.out.find("Example"), std::string::npos) << sub;
    }
    // verify's help names what it checks beyond the rebuild, and its --config.
    const CliRun verify = RunCli({"verify", "--help"}, dir.path);
    EXPECT_EQ(verify.status, 0);
    for (const char* word : {"--config", "blank", "all 0xFF", "verify --config QUORVEL.ini radio.bin"}) {
        EXPECT_NE(verify.out.find(word), std::string::npos) << word << ":\n" << verify.out;
    }
    const CliRun version = RunCli({"--version"}, dir.path);
    EXPECT_EQ(version.status, 0);
    // Checks the beginning of the output only, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("quorvel-cli ", 0), 0u);
}

// Each command's exit status for success, failure and usage, in one table: a
// script tells them apart by the status alone.
TEST(Cli, ExitStatusesTellSuccessFailureAndUsage) {
    Bench bench;
    ASSERT_EQ(RunCli({"build", "--plan", "plan.txt", "-o", "good.bin"}, bench.dir.path).status, 0);
    std::string edited = Example("plan.txt");
    // The search text spans two fields to pick out the right row, and its replacement is also 16
    // characters long. Raising one frequency from 29.250 to 29.300 makes other.bin a valid image
    // that differs from good.bin, which the diff row with status 1 needs.
    edited.replace(edited.find("29.250    28.750"), 16, "29.300    28.750");
    WriteAll(bench.dir.Path("other.txt"), edited);
    ASSERT_EQ(RunCli({"build", "--plan", "other.txt", "-o", "other.bin"}, bench.dir.path).status, 0);
    WriteAll(bench.dir.Path("Küste plan.txt"), Example("plan.txt"));
    // The rows run in order in one directory, and the rows that verify and diff 無線.bin need the
    // build before them. For verify and diff a missing file gives 2 instead of 1, since 1 already
    // stands for an answer: findings or differences.
    const struct {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{"build", "--plan", "plan.txt", "-o", "again.bin"}, 0},
        {{"build", "--plan", "missing.txt", "-o", "again.bin"}, 1},
        {{"build", "--plan", "plan.txt"}, 2},
        // Names beyond ASCII (and beyond Windows' ANSI code page): the image
        // the build saves is the one verify and diff then read.
        {{"build", "--plan", "Küste plan.txt", "-o", "無線.bin"}, 0},
        {{"verify", "無線.bin"}, 0},
        {{"diff", "無線.bin", "good.bin"}, 0},
        {{"report", "good.bin"}, 0},
        {{"report", "missing.bin"}, 1},
        {{"report", "good.bin", "-o", ""}, 2},
        {{"export", "good.bin", "--format", "srec", "-o", "good.s19"}, 0},
        {{"export", "missing.bin", "--format", "srec", "-o", "x.s19"}, 1},
        {{"export", "good.bin", "--format", "bin", "-o", "x.s19"}, 2},
        {{"show", "good.bin"}, 0},
        {{"show", "missing.bin"}, 1},
        {{"show"}, 2},
        {{"dividers", "29"}, 0},
        {{"dividers", "29,5"}, 2},
        {{"verify", "good.bin"}, 0},
        {{"verify", "good.bin", "missing.bin"}, 2},
        {{"verify", "--frob", "good.bin"}, 2},
        {{"verify", "--config", "QUORVEL.ini", "good.bin"}, 0},
        {{"verify", "--config", "missing.ini", "good.bin"}, 2},
        {{"verify", "--config", "", "good.bin"}, 2},
        {{"diff", "good.bin", "good.bin"}, 0},
        {{"diff", "good.bin", "other.bin"}, 1},
        {{"diff", "good.bin", "missing.bin"}, 2},
        {{"diff", "good.bin"}, 2},
        {{"nosuchcommand"}, 2},
    };
    for (const auto& row : rows) {
        // The command line is put together for the failure messages alone; the program receives
        // the separate arguments, so the space in "Küste plan.txt" does not split the name.
        std::string line;
        for (const std::string& a : row.args) line += a + " ";
        const CliRun run = RunCli(row.args, bench.dir.path);
        EXPECT_EQ(run.status, row.status) << line << run.err;
        // A failure says why; differences are an answer, not a failure.
        const bool answered = row.status == 1 && row.args[0] == "diff";
        if (row.status != 0 && !answered) {
            EXPECT_EQ(run.err.rfind("quorvel-cli: ", 0), 0u) << line << run.err;
        }
        // Lines end in LF alone on every system, messages too.
        EXPECT_EQ((run.out + run.err).find('\r'), std::string::npos) << line << run.err;
    }
}

}  // namespace
}  // namespace quorvel
