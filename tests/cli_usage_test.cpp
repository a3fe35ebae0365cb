// SPDX-License-Identifier: MIT
// quorvel-cli's command line as a user meets it: --help that fits a
// terminal, a mistyped command named with the one it likely meant, and
// every command and option documented where users look.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace quorvel {
namespace {

using test::CliRun;
using test::TempDir;

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd) {
    return test::RunProgram(QUORVEL_CLI_PATH, args, cwd);
}

// Columns a line takes on a terminal: one a UTF-8 character.
std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
    return columns;
}

// The commands the top level's --help lists.
std::vector<std::string> ListedCommands(const std::string& help) {
    std::vector<std::string> commands;
    std::istringstream in(help);
    bool listed = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Subcommands:") {
            listed = true;
        } else if (listed && line.empty()) {
            break;
        } else if (listed && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return commands;
}

// The long options a command's --help lists ("--plan", ...), --help aside.
std::vector<std::string> ListedOptions(const std::string& help) {
    std::vector<std::string> options;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        for (std::size_t at = line.find("--"); at != std::string::npos && at < line.find("  ", 2);
             at = line.find("--", at + 2)) {
            const std::string option = line.substr(at, line.find_first_of(" ,=", at) - at);
            if (option != "--help") options.push_back(option);
        }
    }
    return options;
}

std::string TextOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every --help fits a terminal of 80 columns: the top level's, and that of
// each command it lists (so a new command is held to it too).
TEST(Cli, EveryHelpFitsEightyColumns) {
    TempDir dir;
    const CliRun top = RunCli({"--help"}, dir.path);
    ASSERT_EQ(top.status, 0);
    const std::vector<std::string> commands = ListedCommands(top.out);
    EXPECT_GE(commands.size(), 8u) << top.out;
    std::vector<std::pair<std::string, std::string>> helps = {{"quorvel-cli --help", top.out}};
    for (const std::string& command : commands) {
        const CliRun run = RunCli({command, "--help"}, dir.path);
        EXPECT_EQ(run.status, 0) << command << run.err;
        EXPECT_NE(run.out.find("Usage: quorvel-cli " + command), std::string::npos) << run.out;
        helps.emplace_back("quorvel-cli " + command + " --help", run.out);
    }
    for (const auto& [what, text] : helps) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            EXPECT_LE(Columns(line), 80u) << what << ":\n" << line;
        }
    }
    // A long example command is cut where a shell takes it as one line.
    const CliRun checksum = RunCli({"checksum", "--help"}, dir.path);
    EXPECT_NE(checksum.out.find("sha256sum -c \\\n      radio.sha256\n"), std::string::npos) << checksum.out;
}

// A word that is no command is named, with the command it likely meant.
TEST(Cli, UnknownCommandIsNamedWithTheNearestOne) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        const char* first_line;
    } rows[] = {
        {{"biuld"}, "quorvel-cli: unknown command 'biuld'; did you mean 'build'?"},
        {{"biuld", "--plan", "plan.txt", "-o", "x.bin"}, "quorvel-cli: unknown command 'biuld'; did you mean 'build'?"},
        {{"chekcsum", "radio.bin"}, "quorvel-cli: unknown command 'chekcsum'; did you mean 'checksum'?"},
        {{"exprt"}, "quorvel-cli: unknown command 'exprt'; did you mean 'export'?"},
        {{"Verify"}, "quorvel-cli: unknown command 'Verify'; did you mean 'verify'?"},
        {{"ver"}, "quorvel-cli: unknown command 'ver'; did you mean 'verify'?"},
        {{"dif"}, "quorvel-cli: unknown command 'dif'; did you mean 'diff'?"},
        {{"nosuchcommand"}, "quorvel-cli: unknown command 'nosuchcommand'"},
        {{"d"}, "quorvel-cli: unknown command 'd'"},
        {{"radio.bin"}, "quorvel-cli: unknown command 'radio.bin'"},
    };
    for (const auto& row : rows) {
        const CliRun run = RunCli(row.args, dir.path);
        EXPECT_EQ(run.status, 2) << row.args[0];
        EXPECT_EQ(run.out, "") << row.args[0];
        EXPECT_EQ(run.err, std::string(row.first_line) + "\nquorvel-cli: run 'quorvel-cli --help' for the commands\n");
    }
    // No word at all: CLI11's own message, which says what is missing.
    const CliRun none = RunCli({}, dir.path);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err.rfind("quorvel-cli: A subcommand is required\n", 0), 0u) << none.err;
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Each command --help lists, and each long option of it, has its place in
// quorvel-cli(1) and in the bash completion: a command added to the
// program without them fails here.
TEST(Cli, EveryCommandAndOptionIsInTheManPageAndTheCompletion) {
    QUORVEL_LINUX_ONLY("the man page and the completion are the Linux package's");
    TempDir dir;
    const std::string root = std::string(QUORVEL_EXAMPLES_DIR) + "/../";
    std::string man = TextOf(root + "docs/quorvel-cli.1");
    for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
    const std::string completion = TextOf(root + "data/quorvel-cli.bash-completion");
    const CliRun top = RunCli({"--help"}, dir.path);
    const std::vector<std::string> commands = ListedCommands(top.out);
    ASSERT_GE(commands.size(), 8u) << top.out;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_NE(man.find(".B " + command), std::string::npos) << "no .B " << command << " in quorvel-cli.1";
        const std::size_t row = completion.find("    " + command + ") options=\"");
        ASSERT_NE(row, std::string::npos) << "no options row for " << command << " in the completion";
        std::string listed = completion.substr(row, completion.find('\n', row) - row) + " ";
        for (char& c : listed) c = c == '"' ? ' ' : c;
        const CliRun help = RunCli({command, "--help"}, dir.path);
        const std::vector<std::string> options = ListedOptions(help.out);
        for (const std::string& option : options) {
            EXPECT_NE(man.find(option), std::string::npos) << option << " is not in quorvel-cli.1";
            EXPECT_NE(listed.find(" " + option + " "), std::string::npos) << option << " is not completed";
        }
    }
}

}  // namespace
}  // namespace quorvel
