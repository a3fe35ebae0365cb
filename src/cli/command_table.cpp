// SPDX-License-Identifier: MIT
#include "cli/command_table.hpp"

#include <span>
#include <string>
#include <string_view>

#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
#include "cli/part_args.hpp"
#include "files/config_file.hpp"

namespace quorvel::cli {
namespace {

// A file name given on the command line: never empty ("-" names a standard stream).
const CLI::Validator kFileName(
    [](std::string& name) { return name.empty() ? std::string("a file name must not be empty") : std::string(); },
    "FILE", "FileName");

// Describes the program's commands to CLI11 and ties each to the function that does its work. A
// command object's constructor binds options to its own fields, parsing fills those fields, and
// Run hands them on. AddReads, where a command has it, names the files it will read by their
// identity at that moment, so it has to come before Run. CLI11 keeps references to the fields, so
// an object must stay at its address until parsing is done. The build command can also skip CLI11:
// ReadPlainBuild fills the same options from a simple command line.
void AddImageRead(Inputs& named, const std::string& path) { named.push_back(NamedArg("image", path)); }

// Made in two ways that must end in the same options: by CLI11 through the first constructor, or
// ready filled by ReadPlainBuild through the second. A new build option has to be added to both,
// or at least be left for ReadPlainBuild to turn down.
class Build final : public CommandRun {
public:
    explicit Build(CLI::App& app) {
        // Set before the option is added, because capture_default_str takes the field's value at
        // that moment for the help text.
        options_.config = kConfigFileName;
        app.add_option("--plan", options_.plan,
                       "Plan file in the report's layout: one line per memory number 0-7 with TX MHz, RX MHz, "
                       "RC code and tune-up MHz; other lines are headings. '-' reads standard input.")
            ->required()
            ->check(kFileName);
        app.add_option("-o,--output", options_.output,
                       "Image file to write (32,768 bytes; replaced safely); '-' writes it to standard output, "
                       "which must not be a terminal")
            ->required()
            ->check(kFileName);
        app.add_option("--config", options_.config,
                       "Configuration file naming the code images (MODEM=..., TUNEUP=...); their paths are "
                       "opened as written, relative to the current directory. Names are file names here and in "
                       "the file: '-' is the file named '-', never standard input")
            ->capture_default_str()
            ->check(kFileName);
        app.add_option("--plan-format", options_.plan_format,
                       "report (the report's layout) or csv (as show --format csv writes it); by default csv "
                       "for a plan named *.csv, else report")
            ->check(CLI::IsMember({"report", "csv"}));
        // The option is worded as a negative, so it binds to a field of its own; Run turns it into
        // range_check.
        app.add_flag("--no-range-check", no_range_check_, "Build even when values are outside the band");
        app.add_flag("-v,--verbose", options_.verbose,
                     "After the save, print the image's checksum line (as the checksum command prints it)");
        app.footer("Example:\n  quorvel-cli build --plan plan.txt -o radio.bin --config QUORVEL.ini");
    }
    // What ReadPlainBuild read.
    explicit Build(const BuildOptions& options) : options_(options), no_range_check_(!options.range_check) {}
    // A build knows its inputs only once it has read its configuration
    // file: it looks for itself.
    int Run() override {
        // Run overwrites range_check from the flag whichever constructor was used, which is why
        // the second one sets the flag to the opposite of range_check. With --no-range-check the
        // plain reader gives range_check false, the flag becomes true, and this line yields false
        // again.
        options_.range_check = !no_range_check_;
        return RunBuild(options_);
    }

private:
    BuildOptions options_;
    bool no_range_check_ = false;
};

// A build's command line in its plain form, read without setting up CLI11:
// each of the options above at most once, as a word of its own, the value of
// one that takes a value the next word, --plan and -o there. A value must be
// one CLI11 takes as it stands: not empty, not one it refuses (--plan-format's
// two names only), and '-' or a word that does not start with '-' (CLI11
// takes those too, but they are left to it). Anything else (--plan=FILE, an
// option twice, --help, a word it does not know) gives nullptr, and CLI11
// reads the line as ever and says what is wrong with it.
std::unique_ptr<CommandRun> ReadPlainBuild(std::span<char* const> args) {
    BuildOptions options;
    // The same default as in Build's first constructor: a line without --config must mean the same
    // file whichever way it is read.
    options.config = kConfigFileName;
    // Kept apart from the values, so that a second use of an option is noticed even when it
    // repeats the same value.
    bool plan = false, output = false, config = false, plan_format = false, no_range_check = false, verbose = false;
    // Takes the word after the option and moves i onto it, so the loop's own step then goes to the
    // next option. For --plan plan.txt -o radio.bin, i goes from 0 to 1 here, and the loop
    // continues at 2 with -o.
    auto value = [&args](std::size_t& i, bool& given, std::string& into) {
        // Turns down a repeated option and one that is the last word, before args is read past its
        // end.
        if (given || i + 1 >= args.size()) return false;
        const std::string_view word = args[++i];
        // A single '-' passes as a file name, but '-v' does not: in --plan -v the value is
        // missing, and CLI11 gets to say so.
        if (word.empty() || (word[0] == '-' && word.size() > 1)) return false;
        into = word;
        return given = true;
    };
    // True on the first use, which also marks the flag as given; false on the second, so that -v
    // --verbose is left to CLI11.
    auto flag = [](bool& given) { return !given && (given = true); };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // Stays false for a word that matches no branch, so an unknown option ends the plain
        // reading below.
        bool read = false;
        if (word == "--plan") {
            read = value(i, plan, options.plan);
        } else if (word == "-o" || word == "--output") {
            read = value(i, output, options.output);
        } else if (word == "--config") {
            read = value(i, config, options.config);
        } else if (word == "--plan-format") {
            // The name is compared only once a value was taken. The two names must stay those of
            // the IsMember check in Build, or the two ways of reading would accept different
            // lines.
            read = value(i, plan_format, options.plan_format) &&
                   (options.plan_format == "report" || options.plan_format == "csv");
        } else if (word == "--no-range-check") {
            read = flag(no_range_check);
        } else if (word == "-v" || word == "--verbose") {
            read = flag(verbose);
        }
        // One word that does not fit gives up the whole line. The options read so far are local
        // and are dropped, so CLI11 starts afresh.
        if (!read) return nullptr;
    }
    // These are the two options marked required in Build's constructor; CLI11 words the message
    // when one is absent.
    if (!plan || !output) return nullptr;
    options.range_check = !no_range_check;
    options.verbose = verbose;
    return std::make_unique<Build>(options);
}

class Report final : public CommandRun {
public:
    explicit Report(CLI::App& app) {
        app.add_option("IMAGE", options_.image, "Image file to read ('-': standard input)")
            ->required()
            ->check(kFileName);
        app.add_option("-o,--output", options_.output,
                       "Report or sheet file to write (replaced safely; default, or '-': standard output)")
            ->check(kFileName);
        app.add_option("--format", options_.format,
                       "text (the 12-line report) or html (the production sheet: the plan, what its words make, "
                       "the checksums, the notice, the date and the band plot on one A4 page); by default html "
                       "for -o *.html or *.htm, else text. The sheet is dated today, or by SOURCE_DATE_EPOCH "
                       "(seconds since 1970) when that is set")
            ->check(CLI::IsMember({"text", "html"}));
        app.footer(
            "Examples:\n  quorvel-cli report radio.bin -o radio.txt\n  quorvel-cli report radio.bin -o radio.html\n"
            "  SOURCE_DATE_EPOCH=1766620800 quorvel-cli report radio.bin -o radio.html");
    }
    void AddReads(Inputs& named) const override {
        // An empty output means that -o was not given, since kFileName refuses an empty name. Both
        // that and '-' send the report to standard output, and only then is the image named here.
        if (options_.output.empty() || options_.output == kStandardStream) AddImageRead(named, options_.image);
    }
    int Run() override { return RunReport(options_); }

private:
    ReportOptions options_;
};

// Takes its frequencies from the command line and reads no image, so it names no inputs.
class Dividers final : public CommandRun {
public:
    explicit Dividers(CLI::App& app) {
        app.add_option("MHZ", options_.frequencies, "Frequencies in MHz")->required();
        app.add_flag("--json", options_.json,
                     "One JSON document (format 2): wanted_mhz, r, n, makes_mhz, off_hz, off_ppm, target_hz, "
                     "search_r, search_n, search_err_hz, in_band, n_fits and notes of each frequency");
        app.footer("Example:\n  quorvel-cli dividers 28.000 29.001 30");
    }
    int Run() override { return RunDividers(options_); }

private:
    DividersOptions options_;
};

class Verify final : public CommandRun {
public:
    explicit Verify(CLI::App& app) {
        // The check is applied to each name in the list, so one empty name among several is
        // refused too.
        app.add_option("IMAGE", options_.images, "Image files to check ('-': standard input)")
            ->required()
            ->check(kFileName);
        // No file name is assigned beforehand, unlike in Build, so the help shows no default for
        // it.
        app.add_option("--config", options_.config,
                       "Configuration file naming the code images (MODEM=..., TUNEUP=...), read as build reads "
                       "it: each code area must hold its code image as a load leaves it (the file's first 8,192 "
                       "bytes, 0xFF after a shorter one). Its paths are opened as written, relative to the "
                       "current directory; '-' is the file named '-', never standard input")
            ->check(kFileName);
        app.add_option("--against", options_.against,
                       "Master image each IMAGE is held to as a chip read back from the programmer: the bytes "
                       "that differ, and what explains them (blank or partly blank chip, stuck address line "
                       "A0-A14 or data bit D0-D7, the image at another offset). Up to 1 MiB of each IMAGE is "
                       "read for it; '-' is standard input")
            ->check(kFileName);
        app.add_flag("--json", options_.json, "One JSON document with an object per file");
        app.footer(
            "Examples:\n  quorvel-cli verify radio.bin spare/*.bin\n"
            "  quorvel-cli verify --config QUORVEL.ini radio.bin\n"
            "  quorvel-cli verify --against radio.bin readback.bin");
    }
    void AddReads(Inputs& named) const override {
        // Only the images and the master are named; the configuration file and the code images it
        // leads to are not.
        for (const std::string& path : options_.images) AddImageRead(named, path);
        // Empty stands for an option that was not given. Without this test an empty path would be
        // looked up as if it were a file.
        if (!options_.against.empty()) AddImageRead(named, options_.against);
    }
    int Run() override { return RunVerify(options_); }

private:
    VerifyOptions options_;
};

class Show final : public CommandRun {
public:
    explicit Show(CLI::App& app) {
        app.add_option("IMAGE", options_.image, "Image file to read ('-': standard input)")
            ->required()
            ->check(kFileName);
        app.add_option("--format", options_.format, "text (a table), csv (the plan format of build) or json")
            ->check(CLI::IsMember({"text", "csv", "json"}))
            ->capture_default_str();
        app.footer("Example:\n  quorvel-cli show radio.bin --format csv > plan.csv");
    }
    // There is no -o here: what is shown goes to standard output, so the image is named whatever
    // the format. This is what lets show radio.bin >> radio.bin be recognised.
    void AddReads(Inputs& named) const override { AddImageRead(named, options_.image); }
    int Run() override { return RunShow(options_); }

private:
    ShowOptions options_;
};

class Diff final : public CommandRun {
public:
    explicit Diff(CLI::App& app) {
        // Positional arguments are filled in the order they are added, so A must come before B:
        // swapped, the read-back would be taken for the master.
        app.add_option("A", options_.a, "First image, the master ('-': standard input)")->required()->check(kFileName);
        app.add_option("B", options_.b,
                       "Second image, or a chip read back from the programmer: when it differs, what explains "
                       "it is named (blank, partly blank, stuck address line or data bit, the image at an "
                       "offset; up to 1 MiB is read) ('-': standard input)")
            ->required()
            ->check(kFileName);
        app.add_flag("--json", options_.json, "One JSON object");
        app.footer("Examples:\n  quorvel-cli diff old.bin new.bin\n  quorvel-cli diff radio.bin readback.bin");
    }
    void AddReads(Inputs& named) const override {
        AddImageRead(named, options_.a);
        AddImageRead(named, options_.b);
    }
    int Run() override { return RunDiff(options_); }

private:
    DiffOptions options_;
};

class Export final : public CommandRun {
public:
    explicit Export(CLI::App& app) {
        app.add_option("IMAGE", options_.image, "Image file to read ('-': standard input)")
            ->required()
            ->check(kFileName);
        // Required, with no default: the format is not derived from the output's name, as report
        // and plot do.
        app.add_option("--format", options_.format, "ihex or srec")->required()->check(CLI::IsMember({"ihex", "srec"}));
        app.add_option("-o,--output", options_.output, "Load file to write (replaced safely; '-': standard output)")
            ->required()
            ->check(kFileName);
        // The parser puts no range check on this value. By the limit in the help, the highest
        // offset for a 32,768-byte image is 0xFFFF8000, as 0xFFFF8000 + 0x8000 is exactly 4 GiB.
        app.add_option("--offset", options_.offset,
                       "Address of the image's first byte in the chip, decimal or 0x hex (0x8000: the upper "
                       "half of a 64 KB EPROM); the image must end within 4 GiB")
            ->capture_default_str();
        // The set holds strings, so the argument is compared as text: 0x10 is refused although it
        // is 16.
        app.add_option("--record-bytes", options_.record_bytes, "Data bytes per record: 16 or 32")
            ->check(CLI::IsMember({"16", "32"}))
            ->capture_default_str();
        app.footer(
            "Examples:\n  quorvel-cli export radio.bin --format ihex -o radio.hex\n"
            "  quorvel-cli export radio.bin --format srec --offset 0x8000 --record-bytes 16 -o radio.s19");
    }
    void AddReads(Inputs& named) const override {
        // With an output file of its own, the command names nothing here; an empty output cannot
        // occur, as -o is required and checked by kFileName.
        if (options_.output == kStandardStream) AddImageRead(named, options_.image);
    }
    int Run() override { return RunExport(options_); }

private:
    ExportOptions options_;
};

class Checksum final : public CommandRun {
public:
    explicit Checksum(CLI::App& app) {
        app.add_option("IMAGE", options_.images, "Image files to read ('-': standard input)")
            ->required()
            ->check(kFileName);
        // The option is kept in a local variable because --sha256sum has to refer to it below;
        // after the constructor nothing needs it.
        CLI::Option* json = app.add_flag(
            "--json", options_.json,
            "One JSON object: format 1 and images, an object per file (an error for a file that cannot be read)");
        // Added before --offset, --fill and --sha256sum, which refer to it: moved below them, the
        // pointer they are given would still be null. The figures for 65536 with offset 0x8000
        // cover 32,768 fill bytes and then the image, at 0x8000 to 0xFFFF.
        device_bytes_ = app.add_option("--device-bytes", part_.bytes,
                                       "Size of the part the image is burnt into, decimal or 0x hex (65536 for a "
                                       "64 KB 27C512): the figures are of that whole buffer, the image at "
                                       "--offset and --fill around it, as the programmer sums it");
        // Without --device-bytes there is no part to place the image in, so --offset alone is a
        // usage error from the parser rather than a value silently ignored.
        app.add_option("--offset", part_.offset,
                       "Address of the image's first byte in the part, as for export (0x8000: the upper half of a "
                       "64 KB EPROM)")
            ->capture_default_str()
            ->needs(device_bytes_);
        app.add_option("--fill", part_.fill,
                       "The byte of the buffer where the image is not, decimal or 0x hex: the programmer's blank")
            ->capture_default_str()
            ->needs(device_bytes_);
        // The exclusion of --device-bytes covers --offset and --fill as well, since both need that
        // option: no line with --sha256sum can hold any of the three.
        app.add_flag("--sha256sum", options_.sha256sum,
                     "Lines in sha256sum's form, for sha256sum -c: each file hashed whole, as sha256sum does")
            ->excludes(json)
            ->excludes(device_bytes_);
        app.footer(
            "Examples:\n  quorvel-cli checksum radio.bin spare/*.bin\n"
            "  quorvel-cli checksum radio.bin --sha256sum > radio.sha256 && sha256sum -c radio.sha256\n"
            "  quorvel-cli checksum radio.bin --device-bytes 65536 --offset 0x8000");
    }
    // Both the figures and the sha256sum lines go to standard output, so every image is named,
    // without a condition.
    void AddReads(Inputs& named) const override {
        for (const std::string& path : options_.images) AddImageRead(named, path);
    }
    int Run() override {
        // Asked of the parser, since the text in part_.bytes does not tell whether the option was
        // used. RunChecksum looks at the part's values only when given is true; otherwise the
        // figures are of the image's bytes alone.
        part_.given = device_bytes_->count() > 0;
        return RunChecksum(options_, part_);
    }

private:
    ChecksumOptions options_;
    PartArgs part_;
    // Points to an option that the CLI::App owns, so Run may be called only while that App still
    // exists.
    CLI::Option* device_bytes_ = nullptr;
};

class Plot final : public CommandRun {
public:
    explicit Plot(CLI::App& app) {
        app.add_option("IMAGE", options_.image, "Image file to read ('-': standard input)")
            ->required()
            ->check(kFileName);
        app.add_option("-o,--output", options_.output,
                       "Picture to write (replaced safely); '-' writes it to standard output, which must not be "
                       "a terminal for PNG")
            ->required()
            ->check(kFileName);
        // With '-' there is no file name to take the format from, so the help names svg for that
        // case; PNG on standard output needs --format png.
        app.add_option("--format", options_.format,
                       "svg (a page a browser shows, each mark's figures on hover) or png; by default from the "
                       "output's name (*.svg, *.png), svg on standard output")
            ->check(CLI::IsMember({"svg", "png"}));
        app.footer(
            "Examples:\n  quorvel-cli plot radio.bin -o radio.svg\n"
            "  quorvel-cli plot radio.bin --format png -o - > radio.png");
    }
    void AddReads(Inputs& named) const override {
        // Testing for '-' is enough here, where Report also tests for empty: this -o is required,
        // so it holds a name once the line is parsed.
        if (options_.output == kStandardStream) AddImageRead(named, options_.image);
    }
    int Run() override { return RunPlot(options_); }

private:
    PlotOptions options_;
};

// Gives every command class a factory of the same signature, so that a plain function pointer can
// stand in the table. The object is made on the heap and never moved, which keeps the fields that
// CLI11 refers to in place.
template <class T>
std::unique_ptr<CommandRun> Make(CLI::App& app) {
    return std::make_unique<T>(app);
}

// A new command needs a class above and a row here. The flag after the factory is true for verify
// and diff, whose exit status 1 tells of a difference and 2 of a file that cannot be read. Build
// writes out its false only because the plain reader follows it by position; in the other rows,
// members left out take their defaults.
constexpr Command kCommands[] = {
    {"build",
     "Build an image from a plan, as File New followed by Ok does: load the two code images named by the "
     "configuration file, check every value (28.0 to 30.0 MHz, RC 1 to 35), build, and save.",
     Make<Build>, false, ReadPlainBuild},
    {"report",
     "Write the channel plan that an image carries, as the 12-line text report (the plan format), or as the "
     "production sheet filed with the unit (--format html).",
     Make<Report>},
    {"dividers",
     "Show the synthesizer's reference divider R and loop divider N chosen for each frequency, the frequency "
     "they make and how far that is off the one wanted (in Hz and ppm), beside the search's own error.",
     Make<Dividers>},
    {"verify",
     "Check that each image is what the builder makes from the plan it carries: tables, texts, notice, the "
     "bytes behind the tables, the values' range and the file's size; and that neither code area is blank "
     "(all 0xFF, as after a failed code image load). Every image given is checked. Exit 0 when all are "
     "sound, 1 when anything differs, 2 when an image, the configuration or a code image cannot be read.",
     Make<Verify>, true},
    {"show",
     "Show the plan an image carries, a row per frequency: the R and N its words hold, the frequency they "
     "make, how far that is off the one wanted (in Hz and ppm) and the search's own error.",
     Make<Show>},
    {"diff",
     "Compare two images region by region: channels' texts and ChannelBlocks, tables, notice, code "
     "images; then, taking B as a read-back of A, name the fault that explains the difference. Exit 0 when "
     "equal, 1 when not, 2 when an image cannot be read.",
     Make<Diff>, true},
    {"export", "Write an image as Intel HEX or Motorola S-records for an EPROM programmer.", Make<Export>},
    {"checksum",
     "Print each image's byte count, byte sum (32 bits and its low 16, as EPROM programmers show "
     "it), CRC-32 and SHA-256, over the bytes read (the first 32,768), or with --device-bytes over "
     "the whole part the image is burnt into, as the programmer's buffer holds it. Exit 1 when an "
     "image cannot be read.",
     Make<Checksum>},
    {"plot",
     "Draw the plan an image carries on the 28-30 MHz band: each memory's TX and RX and each tune-up "
     "frequency (values outside the band at its edge), and below it the synthesizer's offset in Hz across "
     "the band, every 1 kHz, with the plan's frequencies on it and its largest offset named. SVG or PNG.",
     Make<Plot>},
};

}  // namespace

// The span refers to the constant table itself, so it stays valid for as long as the program runs
// and copies nothing.
std::span<const Command> Commands() { return kCommands; }

}  // namespace quorvel::cli
