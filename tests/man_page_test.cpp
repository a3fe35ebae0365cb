// SPDX-License-Identifier: MIT
// The man pages as man shows them on a terminal of 80 columns: no line wider,
// no warning from groff with every warning on, nor from man's own check.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_support.hpp"

namespace quorvel {
namespace {

using test::CliRun;

// Columns a line takes on a terminal: one a UTF-8 character.
std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
    return columns;
}

TEST(ManPages, FitEightyColumnsWithoutWarnings) {
    QUORVEL_LINUX_ONLY("the pages are formatted by the Linux build's man and groff");
    const std::string man = test::FindProgram("man");
    const std::string groff = test::FindProgram("groff");
    if (man.empty() || groff.empty()) GTEST_SKIP() << "man or groff is not on PATH: the pages cannot be formatted";
    test::TempDir dir;
    const std::string docs = std::string(QUORVEL_EXAMPLES_DIR) + "/../docs/";
    for (const char* name : {"quorvel-cli.1", "quorvel.1"}) {
        SCOPED_TRACE(name);
        const std::string page = docs + name;
        const CliRun checked = test::RunProgram(groff, {"-man", "-ww", "-z", page}, dir.path);
        EXPECT_EQ(checked.status, 0);
        EXPECT_EQ(checked.err, "");
        // MANWIDTH: the width man formats for when the output is no terminal.
        const CliRun shown =
            test::RunProgram("/bin/sh", {"-c", "MANWIDTH=80 exec \"$0\" --warnings -l \"$1\"", man, page}, dir.path);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.err, "");
        std::istringstream in(shown.out);
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line); ++lines) {
            EXPECT_LE(Columns(line), 80u) << "line " << lines + 1 << ":\n" << line;
        }
        EXPECT_GT(lines, 50u) << shown.out;
    }
    // quorvel-cli(1) points to the pages of the tools it works with.
    const CliRun cli =
        test::RunProgram("/bin/sh", {"-c", "MANWIDTH=80 exec \"$0\" -l \"$1\"", man, docs + "quorvel-cli.1"}, dir.path);
    EXPECT_NE(cli.out.find("SEE ALSO\n       quorvel(1), cmp(1), sha256sum(1), srec_cat(1)\n"), std::string::npos)
        << cli.out;
}

}  // namespace
}  // namespace quorvel
