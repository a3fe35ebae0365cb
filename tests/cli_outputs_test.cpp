// SPDX-License-Identifier: MIT
// Where quorvel-cli's output lands: standard output that is one of the
// command's inputs is refused as a named output is, before anything is
// written; and the files a save's clean-up meets are never the command's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/file_system.hpp"
#include "files/temp_name.hpp"
#include "file_test_support.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;
using Bytes = std::vector<std::uint8_t>;

struct Shop {
    Shop() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"}) {
            WriteAll(dir.Path(name), test::ExampleText(name));
        }
        const test::CliRun built = Run({"build", "--plan", "plan.txt", "-o", "radio.bin"});
        EXPECT_EQ(built.status, 0) << built.err;
        WriteAll(dir.Path("spare.bin"), ReadAll(dir.Path("radio.bin")));
    }
    test::CliRun Run(const std::vector<std::string>& args, const test::Redirect& redirect = {},
                     const std::string& input = "") const {
        return test::RunProgram(QUORVEL_CLI_PATH, args, dir.path, redirect, input);
    }
    TempDir dir;
};

// `command >> file` and `command < file >> file`: standard output is the
// file, opened for appending, and maybe standard input too.
TEST(CliOutputs, StandardOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string appended_to;  // standard output
        bool stdin_too;           // standard input is the same file
        int status;
        std::string what;  // the input it is, as the message names it ("" when allowed)
    };
    const std::string same = "cannot write to standard output: it is the same file as the ";
    const Row rows[] = {
        {"BuildToStandardOutputOntoThePlan",
         {"build", "--plan", "plan.txt", "-o", "-"},
         "plan.txt",
         false,
         1,
         "plan 'plan.txt'"},
        {"BuildsFiguresOntoACodeImage",
         {"build", "--plan", "plan.txt", "-o", "new.bin", "--verbose"},
         "modem.bin",
         false,
         1,
         "modem code image 'modem.bin'"},
        {"BuildsFiguresOntoTheConfiguration",
         {"build", "--plan", "plan.txt", "-o", "new.bin", "-v"},
         "QUORVEL.ini",
         false,
         1,
         "configuration file 'QUORVEL.ini'"},
        {"ReportOntoItsImage", {"report", "radio.bin", "-o", "-"}, "radio.bin", false, 1, "image 'radio.bin'"},
        {"ReportByDefaultOntoItsImage", {"report", "radio.bin"}, "radio.bin", false, 1, "image 'radio.bin'"},
        {"ShowOntoItsImage", {"show", "radio.bin"}, "radio.bin", false, 1, "image 'radio.bin'"},
        {"ShowOfStandardInputOntoThatFile", {"show", "-"}, "radio.bin", true, 1, "image 'standard input'"},
        {"VerifyOntoItsSecondImage", {"verify", "spare.bin", "radio.bin"}, "radio.bin", false, 2, "image 'radio.bin'"},
        {"DiffOntoAnImage", {"diff", "spare.bin", "radio.bin"}, "radio.bin", false, 2, "image 'radio.bin'"},
        // Not even the first image's line is written.
        {"ChecksumOntoItsSecondImage",
         {"checksum", "spare.bin", "radio.bin"},
         "radio.bin",
         false,
         1,
         "image 'radio.bin'"},
        {"ExportOntoItsImage",
         {"export", "radio.bin", "--format", "srec", "-o", "-"},
         "radio.bin",
         false,
         1,
         "image 'radio.bin'"},
        {"PlotOntoItsImage", {"plot", "radio.bin", "-o", "-"}, "radio.bin", false, 1, "image 'radio.bin'"},
        // Nothing goes to standard output: nothing to refuse.
        {"BuildToAFileWithThePlanAsStandardOutput",
         {"build", "--plan", "plan.txt", "-o", "new.bin"},
         "plan.txt",
         false,
         0,
         ""},
        {"ShowOntoAnotherFile", {"show", "radio.bin"}, "notes.txt", false, 0, ""},
        {"PlotToAFileWithItsImageAsStandardOutput",
         {"plot", "radio.bin", "-o", "radio.svg"},
         "radio.bin",
         false,
         0,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shop shop;
        const std::string target = shop.dir.Path(row.appended_to);
        if (row.appended_to == "notes.txt") WriteAll(target, std::string("notes\n"));
        const Bytes before = ReadAll(target);
        std::FILE* out = std::fopen(target.c_str(), "ab");
        std::FILE* in = row.stdin_too ? std::fopen(target.c_str(), "rb") : nullptr;
        ASSERT_NE(out, nullptr);
        test::Redirect redirect;
        redirect.out = fileno(out);
        if (in) redirect.in = fileno(in);
        const test::CliRun run = shop.Run(row.args, redirect);
        std::fclose(out);
        if (in) std::fclose(in);
        EXPECT_EQ(run.status, row.status) << run.err;
        if (row.what.empty()) {
            if (row.appended_to != "notes.txt") {
                EXPECT_EQ(ReadAll(target), before);
            }
            continue;
        }
        EXPECT_EQ(ReadAll(target), before) << "the input was written to";
        EXPECT_EQ(test::WithLfEnds(run.err), "quorvel-cli: " + same + row.what + "; nothing was written\n");
        EXPECT_FALSE(test::Exists(shop.dir.Path("new.bin"))) << "a save went ahead";
    }
}

// A save's clean-up looks at the names its target's temporary files take;
// a file of the command's own under such a name (the plan here) is read and
// kept, whatever it is called.
TEST(CliOutputs, AnInputUnderATemporaryFilesNameIsKept) {
    Shop shop;
    const std::string plan = detail::TempFileName(detail::HostTagOf(HostName()), "radio.bin", 0);
    WriteAll(shop.dir.Path(plan), test::ExampleText("plan.txt"));
    const Bytes before = ReadAll(shop.dir.Path(plan));
    const test::CliRun run = shop.Run({"build", "--plan", plan, "-o", "radio.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(shop.dir.Path(plan)), before);
    EXPECT_EQ(ReadAll(shop.dir.Path("radio.bin")), ReadAll(shop.dir.Path("spare.bin")));
}

}  // namespace
}  // namespace quorvel
