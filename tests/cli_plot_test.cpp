// SPDX-License-Identifier: MIT
// quorvel-cli plot on real files: the format by option or by the output's
// name, PNG where the build has cairo and a clear refusal where it has not,
// and usage errors that write nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace quorvel {
namespace {

using test::CliRun;
using test::ReadAll;
using test::WriteAll;

struct Plotted {
    Plotted() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"})
            WriteAll(dir.Path(name), test::ExampleText(name));
        const CliRun built = Run({"build", "--plan", "plan.txt", "-o", "radio.bin"});
        EXPECT_EQ(built.status, 0) << built.err;
    }
    CliRun Run(const std::vector<std::string>& args) const {
        return test::RunProgram(QUORVEL_CLI_PATH, args, dir.path);
    }
    std::string Text(const std::string& name) const {
        const auto bytes = ReadAll(dir.Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    test::TempDir dir;
};

const std::string kPngSignature = "\x89PNG\r\n\x1A\n";
const std::string kSvgStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ";
const char* kNoCairo = "quorvel-cli: PNG output needs cairo, which this build does not have; use --format svg\n";

TEST(CliPlot, FormatByOptionOrByTheOutputsName) {
    const bool png_here = !test::kOnWindows;
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* output;
        bool png;
    } rows[] = {
        {"SvgByItsName", {"-o", "plan.svg"}, "plan.svg", false},
        {"PngByItsNameInCapitals", {"-o", "PLAN.PNG"}, "PLAN.PNG", true},
        {"TheOptionOverTheName", {"--format", "png", "-o", "plan.svg"}, "plan.svg", true},
        {"AnyNameWithTheOption", {"--format", "svg", "-o", "plan.picture"}, "plan.picture", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Plotted p;
        std::vector<std::string> args{"plot", "radio.bin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun run = p.Run(args);
        if (row.png && !png_here) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, kNoCairo);
            EXPECT_FALSE(test::Exists(p.dir.Path(row.output)));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(p.Text(row.output).rfind(row.png ? kPngSignature : kSvgStart, 0), 0u);
    }
}

TEST(CliPlot, TheSvgOfTheExampleNamesItsLargestOffset) {
    Plotted p;
    const CliRun run = p.Run({"plot", "radio.bin", "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(kSvgStart, 0), 0u);
    EXPECT_NE(run.out.find(">Largest offset of the plan: memory 1 RX at 28.525 MHz, +9.421 Hz (+0.330 ppm)</text>"),
              std::string::npos);
    // The same bytes into a file.
    ASSERT_EQ(p.Run({"plot", "radio.bin", "-o", "radio.svg"}).status, 0);
    EXPECT_EQ(p.Text("radio.svg"), run.out);
}

TEST(CliPlot, UsageErrorsWriteNothing) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {"AnotherExtension",
         {"plot", "radio.bin", "-o", "plan.jpg"},
         "quorvel-cli: cannot tell the format from the name 'plan.jpg': name the file *.svg or *.png, or give "
         "--format svg or --format png\n"},
        {"NoExtension", {"plot", "radio.bin", "-o", "plan"}, "cannot tell the format from the name 'plan'"},
        {"ADotInAFolderOnly", {"plot", "radio.bin", "-o", "v1.svg/plan"}, "from the name 'v1.svg/plan'"},
        {"AFormatNotKnown", {"plot", "radio.bin", "--format", "jpeg", "-o", "plan.jpg"}, "--format: jpeg not in"},
        {"NoOutput", {"plot", "radio.bin"}, "--output is required"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Plotted p;
        const std::vector<std::string> before = test::ListDir(p.dir.path);
        const CliRun run = p.Run(row.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_EQ(test::ListDir(p.dir.path), before);
    }
}

TEST(CliPlot, AShortImageIsPlottedWithAWarning) {
    Plotted p;
    auto image = ReadAll(p.dir.Path("radio.bin"));
    image.resize(0x3A00 + 24 * 2);  // the texts of memories 0 and 1; the rest reads as zero bytes
    WriteAll(p.dir.Path("short.bin"), image);
    const CliRun run = p.Run({"plot", "short.bin", "-o", "short.svg"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "quorvel-cli: warning: 'short.bin' holds 14896 bytes, not 32768; the rest reads as zero bytes\n");
    EXPECT_EQ(p.Text("short.svg").rfind(kSvgStart, 0), 0u);
}

}  // namespace
}  // namespace quorvel
