// SPDX-License-Identifier: MIT
// quorvel-cli: builds, reports and checks EPROM images without a window.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/cli_support.hpp"
#include "cli/command_table.hpp"
#include "cli/commands.hpp"
#include "cli/help_format.hpp"
#include "files/file_system.hpp"
#include "files/terminal_text.hpp"
#include "image/divider_search.hpp"
#include "quorvel/build_config.hpp"

namespace {

constexpr char kDescription[] =
    "Builds and reads the 32 KB EPROM image of the 28-30 MHz RF data modem without a window.";

constexpr char kFooter[] =
    "Examples:\n"
    "  quorvel-cli build --plan plan.txt -o radio.bin\n"
    "  quorvel-cli report radio.bin\n"
    "  quorvel-cli dividers 29.000 28.5 --json\n"
    "  quorvel-cli verify radio.bin\n"
    "  quorvel-cli show radio.bin --format csv\n"
    "  quorvel-cli diff old.bin new.bin\n"
    "  quorvel-cli export radio.bin --format srec -o radio.s19\n"
    "  quorvel-cli checksum radio.bin --sha256sum > radio.sha256\n"
    "  quorvel-cli plot radio.bin -o radio.svg\n"
    "\n"
    "\n"
    "A file argument or -o of '-' is standard input or output.\n"
    "Exit status: 0 success, 1 failure (a file, the plan or a value), 2 usage error;\n"
    "verify and diff, as cmp and diff do: 0 sound or equal, 1 findings or\n"
    "differences, 2 trouble (a file that cannot be read, a usage error).";

constexpr char kHelpFlag[] = "-h,--help";
constexpr char kHelpText[] = "Print this help message and exit";

// The word that stands where the command goes: the first argument that is
// not an option (the program's own options take no value); nullptr when
// there is none.
const char* CommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') return argv[i];
    }
    return nullptr;
}

// CLI11's own messages in our form: the program's name first, then where to look.
std::string UsageMessage(const CLI::App* app, const CLI::Error& e) {
    std::string where = "quorvel-cli";
    for (const CLI::App* sub : app->get_subcommands()) where += " " + sub->get_name();
    return "quorvel-cli: " + std::string(e.what()) + "\nquorvel-cli: run '" + where + " --help' for the usage\n";
}

// No command given where one stands: CLI11 would only say that one is
// required; name the one meant.
int UnknownCommand(const std::string& word) {
    using namespace quorvel::cli;
    std::vector<std::string_view> names;
    for (const Command& command : Commands()) names.push_back(command.name);
    const std::string nearest = NearestName(word, names);
    Error("unknown command " + quorvel::QuotedEscaped(word) +
          (nearest.empty() ? "" : "; did you mean " + quorvel::QuotedEscaped(nearest) + "?"));
    Error("run 'quorvel-cli --help' for the commands");
    return FinishStandardOutput(kExitUsage, kExitFailure);
}

// The command's run from its arguments as CLI11 reads them in app, which a
// run may still ask, or the process's exit status where that ends it
// (--help, --version, a usage error).
std::variant<std::unique_ptr<quorvel::cli::CommandRun>, int> ParsedByCli11(std::optional<CLI::App>& app_place, int argc,
                                                                           char** argv, const char* word,
                                                                           const quorvel::cli::Command* chosen) {
    using namespace quorvel::cli;
    CLI::App& app = app_place.emplace(kDescription, "quorvel-cli");
    // A command's own App would copy the program's help flag by its names,
    // which CLI11 joins through a string stream: each command is given the
    // flag directly instead, and the program's comes back after them, in
    // its place before --version.
    app.set_help_flag();
    app.formatter(std::make_shared<HelpFormatter>());  // before the subcommands, which take it over
    app.footer(kFooter);
    app.require_subcommand(1);
    app.failure_message(UsageMessage);

    // Only the command named gets its options: the others would be set up
    // for nothing. Where it is the first argument, it is the only command
    // set up at all; otherwise (the program's own --help, a word that names
    // no command) every command is listed.
    std::unique_ptr<CommandRun> run;
    for (const Command& command : Commands()) {
        if (chosen && word == argv[1] && &command != chosen) continue;
        CLI::App* sub = app.add_subcommand(std::string(command.name), std::string(command.description));
        sub->set_help_flag(kHelpFlag, kHelpText);
        if (&command == chosen) run = command.make(*sub);
    }
    app.set_help_flag(kHelpFlag, kHelpText);
    app.set_version_flag("--version", std::string("quorvel-cli ") + quorvel::build_config::kVersion);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() != 0 && app.get_subcommands().empty() && word) return UnknownCommand(word);
        // --help and --version print to standard output: in one write, as
        // every command's output goes, so that a failure keeps its reason
        // (a help longer than the stream's buffer would fail in a flush).
        std::ostringstream out, err;
        const int code = app.exit(e, out, err);
        const std::string text = out.str();
        WriteStandardOutput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, false);
        // (std::cerr would flush standard output first, and a failure there
        // would leave FinishStandardOutput no reason to tell.)
        if (!err.str().empty()) std::cerr << err.str();
        return FinishStandardOutput(code == 0 ? kExitOk : kExitUsage, kExitFailure);
    }
    if (!chosen) return FinishStandardOutput(kExitUsage, kExitFailure);  // parse requires a command
    return run;
}

int Run(int argc, char** argv) {
    using namespace quorvel::cli;
    const char* word = CommandWord(argc, argv);
    const Command* chosen = nullptr;
    for (const Command& command : Commands()) {
        if (word && command.name == word) chosen = &command;
    }
    // A command line in the plain form is read without CLI11, whose setup
    // would take longer than a build's own work.
    std::unique_ptr<CommandRun> run;
    if (chosen && word == argv[1] && chosen->read_plain) run = chosen->read_plain({argv + 2, argv + argc});
    std::optional<CLI::App> app;
    if (!run) {
        auto parsed = ParsedByCli11(app, argc, argv, word, chosen);
        if (const int* status = std::get_if<int>(&parsed)) return *status;
        run = std::move(std::get<std::unique_ptr<CommandRun>>(parsed));
    }
    const int failed = chosen->compares ? kExitTrouble : kExitFailure;
    // Standard output that is one of the files named to be read is refused
    // before anything is read or written, as cat refuses `cat f >> f`. Only a
    // regular file can be one: the names are looked at only then.
    if (quorvel::StandardStreamFacts(1).kind == quorvel::FileKind::kRegular) {
        quorvel::Inputs named;
        run->AddReads(named);
        if (!StandardOutputMayTake(named)) return FinishStandardOutput(failed, failed);
    }
    return FinishStandardOutput(run->Run(), failed);
}

// The program with its arguments in UTF-8.
int Main(int argc, char** argv) {
    using namespace quorvel::cli;
    // Every input is read within a cap, so running out of memory means the
    // machine is out of it; say so instead of aborting.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Error("out of memory");
    } catch (const std::exception& e) {
        Error(std::string("internal error: ") + e.what());
    }
    return kExitFailure;
}

}  // namespace

int quorvel::cli::RunProgram(int argc, char** argv) {
    GuardStandardDescriptors();
    PrepareStandardStreams();
    // The divider search's path, forced for a test or a timing; a value that
    // cannot be followed is refused before anything is done.
    const std::optional<std::string> path = quorvel::EnvironmentValue(quorvel::kSearchPathVariable);
    std::string reason;
    if (path && !quorvel::ApplySearchPathSetting(path->c_str(), &reason)) {
        Error(reason);
        return kExitUsage;
    }
    return Main(argc, argv);
}
