// SPDX-License-Identifier: MIT
// The man page's examples, run as they are written: every command of the
// EXAMPLES section in order, in a folder holding the examples (and radio.bin,
// an image "from the bench"), with the output the page shows compared line
// for line. A page that no longer matches the program fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace quorvel {
namespace {

struct Example {
    std::string command;
    std::vector<std::string> output;  // as the page shows it; none shown: none checked
};

// The man page's roff text of a line as the reader sees it.
std::string Unescaped(std::string line) {
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    return line;
}

std::vector<Example> ExamplesOf(const std::string& page) {
    std::vector<Example> examples;
    const std::size_t start = page.find("\n.SH EXAMPLES\n");
    const std::size_t end = page.find("\n.SH ", start + 1);
    bool in_block = false;
    std::size_t at = start;
    while (at < end) {
        const std::size_t next = page.find('\n', at + 1);
        const std::string line = page.substr(at + 1, next - at - 1);
        at = next;
        if (line == ".nf")
            in_block = true;
        else if (line == ".fi")
            in_block = false;
        else if (!in_block || line == ".RS" || line == ".RE")
            continue;
        else if (line.rfind("$ ", 0) == 0)
            examples.push_back({Unescaped(line.substr(2)), {}});
        else if (!examples.empty())
            examples.back().output.push_back(Unescaped(line));
    }
    return examples;
}

TEST(DocExamples, TheManPageExamplesRunAsShown) {
    QUORVEL_LINUX_ONLY(
        "the examples are shell commands, run with /bin/bash; the Windows build's output of them is compared "
        "with the Linux build's by make test-windows");
    const std::string docs = std::string(QUORVEL_EXAMPLES_DIR) + "/../docs/quorvel-cli.1";
    const std::vector<std::uint8_t> bytes = test::ReadAll(docs);
    const std::vector<Example> examples = ExamplesOf(std::string(bytes.begin(), bytes.end()));
    ASSERT_GE(examples.size(), 10u) << "the EXAMPLES section was not found or not understood";

    test::TempDir dir;
    for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"}) {
        test::WriteAll(dir.Path(name), test::ExampleText(name));
    }
    const std::string cli_path = QUORVEL_CLI_PATH;
    const std::string cli_dir = cli_path.substr(0, cli_path.rfind('/'));
    ASSERT_EQ(test::RunProgram(QUORVEL_CLI_PATH, {"build", "--plan", "plan.txt", "-o", "radio.bin"}, dir.path).status,
              0);
    for (const Example& e : examples) {
        SCOPED_TRACE(e.command);
        if (e.command == "cd examples") continue;  // the folder is the examples already
        const test::CliRun run =
            test::RunProgram("/bin/bash", {"-c", "PATH='" + cli_dir + "':$PATH; (" + e.command + ") 2>&1"}, dir.path);
        ASSERT_NE(run.status, test::kHung);
        if (e.output.empty()) {
            EXPECT_EQ(run.status, 0) << run.out;
            continue;
        }
        std::string shown;
        for (const std::string& line : e.output) shown += line + "\n";
        EXPECT_EQ(run.out, shown);
    }
}

}  // namespace
}  // namespace quorvel
