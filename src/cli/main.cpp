// SPDX-License-Identifier: MIT
// quorvel-cli: builds, reports and checks EPROM images without a window.
#include <CLI/CLI.hpp>
#include <cwchar>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
#include "files/config_file.hpp"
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
    "\n"
    "\n"
    "A file argument or -o of '-' is standard input or output.\n"
    "Exit status: 0 success, 1 failure (a file, the plan or a value), 2 usage error;\n"
    "verify and diff, as cmp and diff do: 0 sound or equal, 1 findings or differences,\n"
    "2 trouble (a file that cannot be read, a usage error).";

// A file name given on the command line: never empty ("-" names a standard stream).
const CLI::Validator kFileName(
    [](std::string& name) { return name.empty() ? std::string("a file name must not be empty") : std::string(); },
    "FILE", "FileName");

// CLI11's own messages in our form: the program's name first, then where to look.
std::string UsageMessage(const CLI::App* app, const CLI::Error& e) {
    std::string where = "quorvel-cli";
    for (const CLI::App* sub : app->get_subcommands()) where += " " + sub->get_name();
    return "quorvel-cli: " + std::string(e.what()) + "\nquorvel-cli: run '" + where + " --help' for the usage\n";
}

int Run(int argc, char** argv) {
    using namespace quorvel::cli;
    CLI::App app{kDescription, "quorvel-cli"};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("quorvel-cli ") + quorvel::build_config::kVersion);
    app.require_subcommand(1);
    app.failure_message(UsageMessage);

    BuildOptions build;
    build.config = quorvel::kConfigFileName;
    bool no_range_check = false;
    CLI::App* build_cmd = app.add_subcommand(
        "build",
        "Build an image from a plan, as File New followed by Ok does: load the two code images named by the "
        "configuration file, check every value (28.0 to 30.0 MHz, RC 1 to 35), build, and save.");
    build_cmd
        ->add_option("--plan", build.plan,
                     "Plan file in the report's layout: one line per memory number 0-7 with TX MHz, RX MHz, "
                     "RC code and tune-up MHz; other lines are headings. '-' reads standard input.")
        ->required()
        ->check(kFileName);
    build_cmd
        ->add_option("-o,--output", build.output,
                     "Image file to write (32,768 bytes; replaced safely); '-' writes it to standard output, "
                     "which must not be a terminal")
        ->required()
        ->check(kFileName);
    build_cmd
        ->add_option("--config", build.config,
                     "Configuration file naming the code images (MODEM=..., TUNEUP=...); their paths are "
                     "opened as written, relative to the current directory. Names are file names here and in "
                     "the file: '-' is the file named '-', never standard input")
        ->capture_default_str()
        ->check(kFileName);
    build_cmd
        ->add_option("--plan-format", build.plan_format,
                     "report (the report's layout) or csv (as show --format csv writes it); by default csv "
                     "for a plan named *.csv, else report")
        ->check(CLI::IsMember({"report", "csv"}));
    build_cmd->add_flag("--no-range-check", no_range_check, "Build even when values are outside the band");
    build_cmd->add_flag("-v,--verbose", build.verbose,
                        "After the save, print the image's checksum line (as the checksum command prints it)");
    build_cmd->footer("Example:\n  quorvel-cli build --plan plan.txt -o radio.bin --config QUORVEL.ini");

    ReportOptions report;
    CLI::App* report_cmd = app.add_subcommand(
        "report", "Write the channel plan that an image carries, as the 12-line text report (the plan format).");
    report_cmd->add_option("IMAGE", report.image, "Image file to read ('-': standard input)")
        ->required()
        ->check(kFileName);
    report_cmd->add_option("-o,--output", report.output, "Report file to write (default, or '-': standard output)")
        ->check(kFileName);
    report_cmd->footer("Example:\n  quorvel-cli report radio.bin -o radio.txt");

    DividersOptions dividers;
    CLI::App* dividers_cmd = app.add_subcommand(
        "dividers", "Show the synthesizer's reference divider R and loop divider N chosen for each frequency.");
    dividers_cmd->add_option("MHZ", dividers.frequencies, "Frequencies in MHz")->required();
    dividers_cmd->add_flag("--json", dividers.json,
                           "One JSON array of objects with mhz, target_hz, r, n, error_hz, actual_mhz");
    dividers_cmd->footer("Example:\n  quorvel-cli dividers 28.000 29.001 30");

    VerifyOptions verify;
    CLI::App* verify_cmd = app.add_subcommand(
        "verify",
        "Check that each image is what the builder makes from the plan it carries: tables, texts, notice, the "
        "bytes behind the tables, the values' range and the file's size; and that neither code area is blank "
        "(all 0xFF, as after a failed code image load). Every image given is checked. Exit 0 when all are "
        "sound, 1 when anything differs, 2 when an image, the configuration or a code image cannot be read.");
    verify_cmd->add_option("IMAGE", verify.images, "Image files to check ('-': standard input)")
        ->required()
        ->check(kFileName);
    verify_cmd
        ->add_option("--config", verify.config,
                     "Configuration file naming the code images (MODEM=..., TUNEUP=...), read as build reads it: "
                     "each code area must hold its code image as a load leaves it (the file's first 8,192 "
                     "bytes, 0xFF after a shorter one). Its paths are opened as written, relative to the current "
                     "directory; '-' is the file named '-', never standard input")
        ->check(kFileName);
    verify_cmd->add_flag("--json", verify.json, "One JSON document with an object per file");
    verify_cmd->footer(
        "Examples:\n  quorvel-cli verify radio.bin spare/*.bin\n  quorvel-cli verify --config QUORVEL.ini radio.bin");

    ShowOptions show;
    CLI::App* show_cmd = app.add_subcommand(
        "show", "Show the plan an image carries, with each frequency's R, N, synthesized frequency and error.");
    show_cmd->add_option("IMAGE", show.image, "Image file to read ('-': standard input)")->required()->check(kFileName);
    show_cmd->add_option("--format", show.format, "text (a table), csv (the plan format of build) or json")
        ->check(CLI::IsMember({"text", "csv", "json"}))
        ->capture_default_str();
    show_cmd->footer("Example:\n  quorvel-cli show radio.bin --format csv > plan.csv");

    DiffOptions diff;
    CLI::App* diff_cmd = app.add_subcommand(
        "diff",
        "Compare two images region by region: channels' texts and ChannelBlocks, tables, notice, code "
        "images. Exit 0 when equal, 1 when not, 2 when an image cannot be read.");
    diff_cmd->add_option("A", diff.a, "First image ('-': standard input)")->required()->check(kFileName);
    diff_cmd->add_option("B", diff.b, "Second image ('-': standard input)")->required()->check(kFileName);
    diff_cmd->add_flag("--json", diff.json, "One JSON object");
    diff_cmd->footer("Example:\n  quorvel-cli diff old.bin new.bin");

    ExportOptions exported;
    CLI::App* export_cmd =
        app.add_subcommand("export", "Write an image as Intel HEX or Motorola S-records for an EPROM programmer.");
    export_cmd->add_option("IMAGE", exported.image, "Image file to read ('-': standard input)")
        ->required()
        ->check(kFileName);
    export_cmd->add_option("--format", exported.format, "ihex or srec")
        ->required()
        ->check(CLI::IsMember({"ihex", "srec"}));
    export_cmd->add_option("-o,--output", exported.output, "Load file to write (replaced safely; '-': standard output)")
        ->required()
        ->check(kFileName);
    export_cmd
        ->add_option("--offset", exported.offset,
                     "Address of the image's first byte in the chip, decimal or 0x hex (0x8000: the upper "
                     "half of a 64 KB EPROM); the image must end within 4 GiB")
        ->capture_default_str();
    export_cmd->add_option("--record-bytes", exported.record_bytes, "Data bytes per record: 16 or 32")
        ->check(CLI::IsMember({"16", "32"}))
        ->capture_default_str();
    export_cmd->footer(
        "Examples:\n  quorvel-cli export radio.bin --format ihex -o radio.hex\n"
        "  quorvel-cli export radio.bin --format srec --offset 0x8000 --record-bytes 16 -o radio.s19");

    ChecksumOptions checksum;
    CLI::App* checksum_cmd = app.add_subcommand(
        "checksum",
        "Print each image's byte count, byte sum (32 bits and its low 16, as EPROM programmers show "
        "it), CRC-32 and SHA-256, over the bytes read (the first 32,768). Exit 1 when an image cannot "
        "be read.");
    checksum_cmd->add_option("IMAGE", checksum.images, "Image files to read ('-': standard input)")
        ->required()
        ->check(kFileName);
    CLI::Option* checksum_json =
        checksum_cmd->add_flag("--json", checksum.json,
                               "One JSON object: format 1 and images, an object per file (an error for a file "
                               "that cannot be read)");
    checksum_cmd
        ->add_flag("--sha256sum", checksum.sha256sum,
                   "Lines in sha256sum's form, for sha256sum -c: each file hashed whole, as sha256sum does")
        ->excludes(checksum_json);
    checksum_cmd->footer(
        "Example:\n  quorvel-cli checksum radio.bin spare/*.bin\n"
        "  quorvel-cli checksum radio.bin --sha256sum > radio.sha256 && sha256sum -c radio.sha256");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);  // --help and --version print to standard output
        return FinishStandardOutput(code == 0 ? kExitOk : kExitUsage, kExitFailure);
    }
    build.range_check = !no_range_check;
    // For verify and diff, as for cmp, output that could not be written is trouble.
    const bool compares = *verify_cmd || *diff_cmd;
    const int failed = compares ? kExitTrouble : kExitFailure;
    // Standard output that is one of the files named to be read is refused
    // before anything is read or written, as cat refuses `cat f >> f`. (A
    // build knows its inputs only once it has read its configuration file:
    // it looks for itself.)
    quorvel::Inputs named;
    auto reads = [&named](const std::string& path) { named.push_back(NamedArg("image", path)); };
    if (*report_cmd && (report.output.empty() || report.output == quorvel::kStandardStream)) reads(report.image);
    if (*verify_cmd) {
        for (const std::string& path : verify.images) reads(path);
    }
    if (*show_cmd) reads(show.image);
    if (*diff_cmd) {
        reads(diff.a);
        reads(diff.b);
    }
    if (*export_cmd && exported.output == quorvel::kStandardStream) reads(exported.image);
    if (*checksum_cmd) {
        for (const std::string& path : checksum.images) reads(path);
    }
    if (!StandardOutputMayTake(named)) return FinishStandardOutput(failed, failed);
    int status = kExitUsage;
    if (*build_cmd)
        status = RunBuild(build);
    else if (*report_cmd)
        status = RunReport(report);
    else if (*dividers_cmd)
        status = RunDividers(dividers);
    else if (*verify_cmd)
        status = RunVerify(verify);
    else if (*show_cmd)
        status = RunShow(show);
    else if (*diff_cmd)
        status = RunDiff(diff);
    else if (*export_cmd)
        status = RunExport(exported);
    else if (*checksum_cmd)
        status = RunChecksum(checksum);
    return FinishStandardOutput(status, failed);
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

#ifdef _WIN32
// Wildcards in file arguments expanded as the C runtime does it: cmd.exe and
// PowerShell hand "spare/*.bin" over as it is typed, where a POSIX shell gives
// the names (a pattern that matches nothing stays as it is).
extern "C" {
int _dowildcard = -1;
}

// main's arguments would be in the ANSI code page, which loses or misreads
// a name such as "無線.bin": the program takes them in UTF-16, as Windows
// keeps the command line (-municode: the C runtime splits it as for main),
// and works in UTF-8, which the file layer turns back at each system call.
int wmain(int argc, wchar_t** wide_argv) {
    quorvel::cli::GuardStandardDescriptors();
    quorvel::cli::PrepareStandardStreams();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const int length = static_cast<int>(std::wcslen(wide_argv[i]));
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], length, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], length, arg.data(), n, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return Main(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    quorvel::cli::GuardStandardDescriptors();
    quorvel::cli::PrepareStandardStreams();
    return Main(argc, argv);
}
#endif
