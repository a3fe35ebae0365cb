// SPDX-License-Identifier: MIT
// quorvel-cli: builds, reports and checks EPROM images without a window.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
#include "cli/part_args.hpp"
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
    "verify and diff, as cmp and diff do: 0 sound or equal, 1 findings or\n"
    "differences, 2 trouble (a file that cannot be read, a usage error).";

// A file name given on the command line: never empty ("-" names a standard stream).
const CLI::Validator kFileName(
    [](std::string& name) { return name.empty() ? std::string("a file name must not be empty") : std::string(); },
    "FILE", "FileName");

// --help fits a terminal of 80 columns. CLI11 prints descriptions as they
// are given, so the formatter folds them: option and command descriptions to
// the column that is left of the 80, the rest to the whole width.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpColumn = 30;  // where option and command descriptions begin

// The columns a UTF-8 text takes on a terminal: one a character.
std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    for (const unsigned char c : text) columns += (c & 0xC0) != 0x80;
    return columns;
}

// One line folded at blanks to at most width columns; the lines it makes keep
// its indent. An example command ("  quorvel-cli ...") is cut with a
// backslash and its rest indented further, so that it still pastes into a
// shell as one command.
void FoldLine(std::string_view line, std::size_t width, std::string& out) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (Columns(line) <= width || indent == std::string_view::npos) {
        out += line;
        return;
    }
    const std::string_view words = line.substr(indent);
    const bool command = words.rfind("quorvel-cli ", 0) == 0;
    const std::string lead(indent, ' ');
    const std::string rest_lead = command ? lead + "    " : lead;
    const std::size_t room = command ? width - 2 : width;  // a command's cut ends in " \"
    std::string current = lead;
    bool empty = true;  // current holds no word yet
    for (std::size_t at = 0; at < words.size();) {
        std::size_t end = words.find(' ', at);
        if (end == std::string_view::npos) end = words.size();
        const std::string_view word = words.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!empty && Columns(current) + 1 + Columns(word) > room) {
            out += current + (command ? " \\\n" : "\n");
            current = rest_lead;
            empty = true;
        }
        if (!empty) current += ' ';
        current += word;
        empty = false;
    }
    out += current;
}

// Every line of text folded to width columns (see FoldLine).
std::string Folded(const std::string& text, std::size_t width) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        FoldLine(std::string_view(text).substr(start, end - start), width, out);
        if (end == text.size()) return out;
        out += '\n';
        start = end + 1;
    }
}

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(kHelpColumn); }
    std::string make_description(const CLI::App* app) const override {
        return Folded(CLI::Formatter::make_description(app), kHelpWidth);
    }
    std::string make_footer(const CLI::App* app) const override {
        return Folded(CLI::Formatter::make_footer(app), kHelpWidth);
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        return Folded(CLI::Formatter::make_option_desc(option), kHelpWidth - kHelpColumn);
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 Folded(sub->get_description(), kHelpWidth - kHelpColumn), get_column_width());
        return out.str();
    }
};

// Edits (a letter added, dropped, changed, or two side by side swapped)
// from a to b; letter case counts for nothing.
std::size_t EditDistance(std::string a, std::string b) {
    for (std::string* text : {&a, &b}) {
        for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The command a mistyped word most likely meant: the only one it begins, or
// the nearest within two edits (fewer than the word has letters); "" when
// none is near.
std::string NearestCommand(const std::string& word, const std::vector<CLI::App*>& commands) {
    std::string begun;
    int begins = 0;
    for (const CLI::App* command : commands) {
        if (word.size() >= 2 && command->get_name().rfind(word, 0) == 0) {
            begun = command->get_name();
            ++begins;
        }
    }
    if (begins == 1) return begun;
    std::string nearest;
    std::size_t best = std::min<std::size_t>(3, word.size());
    for (const CLI::App* command : commands) {
        const std::size_t distance = EditDistance(word, command->get_name());
        if (distance < best) {
            best = distance;
            nearest = command->get_name();
        }
    }
    return nearest;
}

// The word that stands where the command goes when no command was found in
// it: the first argument that is not an option; nullptr when there is none.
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

int Run(int argc, char** argv) {
    using namespace quorvel::cli;
    CLI::App app{kDescription, "quorvel-cli"};
    app.formatter(std::make_shared<HelpFormatter>());  // before the subcommands, which take it over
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
        "dividers",
        "Show the synthesizer's reference divider R and loop divider N chosen for each frequency, the frequency "
        "they make and how far that is off the one wanted (in Hz and ppm), beside the search's own error.");
    dividers_cmd->add_option("MHZ", dividers.frequencies, "Frequencies in MHz")->required();
    dividers_cmd->add_flag("--json", dividers.json,
                           "One JSON document (format 2): wanted_mhz, r, n, makes_mhz, off_hz, off_ppm, target_hz, "
                           "search_r, search_n, search_err_hz, in_band, n_fits and notes of each frequency");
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
    verify_cmd
        ->add_option("--against", verify.against,
                     "Master image each IMAGE is held to as a chip read back from the programmer: the bytes "
                     "that differ, and what explains them (blank or partly blank chip, stuck address line "
                     "A0-A14 or data bit D0-D7, the image at another offset). Up to 1 MiB of each IMAGE is "
                     "read for it; '-' is standard input")
        ->check(kFileName);
    verify_cmd->add_flag("--json", verify.json, "One JSON document with an object per file");
    verify_cmd->footer(
        "Examples:\n  quorvel-cli verify radio.bin spare/*.bin\n  quorvel-cli verify --config QUORVEL.ini radio.bin\n"
        "  quorvel-cli verify --against radio.bin readback.bin");

    ShowOptions show;
    CLI::App* show_cmd = app.add_subcommand(
        "show",
        "Show the plan an image carries, a row per frequency: the R and N its words hold, the frequency they "
        "make, how far that is off the one wanted (in Hz and ppm) and the search's own error.");
    show_cmd->add_option("IMAGE", show.image, "Image file to read ('-': standard input)")->required()->check(kFileName);
    show_cmd->add_option("--format", show.format, "text (a table), csv (the plan format of build) or json")
        ->check(CLI::IsMember({"text", "csv", "json"}))
        ->capture_default_str();
    show_cmd->footer("Example:\n  quorvel-cli show radio.bin --format csv > plan.csv");

    DiffOptions diff;
    CLI::App* diff_cmd = app.add_subcommand(
        "diff",
        "Compare two images region by region: channels' texts and ChannelBlocks, tables, notice, code "
        "images; then, taking B as a read-back of A, name the fault that explains the difference. Exit 0 when "
        "equal, 1 when not, 2 when an image cannot be read.");
    diff_cmd->add_option("A", diff.a, "First image, the master ('-': standard input)")->required()->check(kFileName);
    diff_cmd
        ->add_option("B", diff.b,
                     "Second image, or a chip read back from the programmer: when it differs, what explains it "
                     "is named (blank, partly blank, stuck address line or data bit, the image at an offset; "
                     "up to 1 MiB is read) ('-': standard input)")
        ->required()
        ->check(kFileName);
    diff_cmd->add_flag("--json", diff.json, "One JSON object");
    diff_cmd->footer("Examples:\n  quorvel-cli diff old.bin new.bin\n  quorvel-cli diff radio.bin readback.bin");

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
    PartArgs part;
    CLI::App* checksum_cmd = app.add_subcommand(
        "checksum",
        "Print each image's byte count, byte sum (32 bits and its low 16, as EPROM programmers show "
        "it), CRC-32 and SHA-256, over the bytes read (the first 32,768), or with --device-bytes over "
        "the whole part the image is burnt into, as the programmer's buffer holds it. Exit 1 when an "
        "image cannot be read.");
    checksum_cmd->add_option("IMAGE", checksum.images, "Image files to read ('-': standard input)")
        ->required()
        ->check(kFileName);
    CLI::Option* checksum_json =
        checksum_cmd->add_flag("--json", checksum.json,
                               "One JSON object: format 1 and images, an object per file (an error for a file "
                               "that cannot be read)");
    CLI::Option* checksum_device =
        checksum_cmd->add_option("--device-bytes", part.bytes,
                                 "Size of the part the image is burnt into, decimal or 0x hex (65536 for a 64 KB "
                                 "27C512): the figures are of that whole buffer, the image at --offset and "
                                 "--fill around it, as the programmer sums it");
    checksum_cmd
        ->add_option("--offset", part.offset,
                     "Address of the image's first byte in the part, as for export (0x8000: the upper half of a "
                     "64 KB EPROM)")
        ->capture_default_str()
        ->needs(checksum_device);
    checksum_cmd
        ->add_option("--fill", part.fill,
                     "The byte of the buffer where the image is not, decimal or 0x hex: the programmer's blank")
        ->capture_default_str()
        ->needs(checksum_device);
    checksum_cmd
        ->add_flag("--sha256sum", checksum.sha256sum,
                   "Lines in sha256sum's form, for sha256sum -c: each file hashed whole, as sha256sum does")
        ->excludes(checksum_json)
        ->excludes(checksum_device);
    checksum_cmd->footer(
        "Examples:\n  quorvel-cli checksum radio.bin spare/*.bin\n"
        "  quorvel-cli checksum radio.bin --sha256sum > radio.sha256 && sha256sum -c radio.sha256\n"
        "  quorvel-cli checksum radio.bin --device-bytes 65536 --offset 0x8000");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // No command found: CLI11 would only say that one is required.
        const char* word = CommandWord(argc, argv);
        if (e.get_exit_code() != 0 && app.get_subcommands().empty() && word) {
            const std::vector<CLI::App*> commands = {build_cmd, report_cmd, dividers_cmd, verify_cmd,
                                                     show_cmd,  diff_cmd,   export_cmd,   checksum_cmd};
            const std::string nearest = NearestCommand(word, commands);
            Error("unknown command " + Quote(word) + (nearest.empty() ? "" : "; did you mean " + Quote(nearest) + "?"));
            Error("run 'quorvel-cli --help' for the commands");
            return FinishStandardOutput(kExitUsage, kExitFailure);
        }
        const int code = app.exit(e);  // --help and --version print to standard output
        return FinishStandardOutput(code == 0 ? kExitOk : kExitUsage, kExitFailure);
    }
    part.given = checksum_device->count() > 0;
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
        if (!verify.against.empty()) reads(verify.against);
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
        status = RunChecksum(checksum, part);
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

int quorvel::cli::RunProgram(int argc, char** argv) {
    GuardStandardDescriptors();
    PrepareStandardStreams();
    return Main(argc, argv);
}
