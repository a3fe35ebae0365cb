// quorvel-cli: builds, reports and checks EPROM images without a window.
#include <CLI/CLI.hpp>
#include <iostream>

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
    "\n"
    "Exit status: 0 success, 1 failure (a file, the plan or a value), 2 usage error.";

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel::cli;
    CLI::App app{kDescription, "quorvel-cli"};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("quorvel-cli ") + quorvel::build_config::kVersion);
    app.require_subcommand(1);

    BuildOptions build;
    build.config = quorvel::kConfigFileName;
    bool no_range_check = false;
    CLI::App* build_cmd = app.add_subcommand(
        "build",
        "Build an image from a plan, as File New followed by Ok does: load the two code images named by the "
        "configuration file, check every value (28.0 to 30.0 MHz, RC 1 to 35), build, and save.");
    build_cmd->add_option("--plan", build.plan,
                          "Plan file in the report's layout: one line per memory number 0-7 with TX MHz, RX MHz, "
                          "RC code and tune-up MHz; other lines are headings. '-' reads standard input.")
        ->required();
    build_cmd->add_option("-o,--output", build.output, "Image file to write (32,768 bytes; replaced safely)")
        ->required();
    build_cmd->add_option("--config", build.config,
                          "Configuration file naming the code images (MODEM=..., TUNEUP=...); their paths are "
                          "opened as written, relative to the current directory")
        ->capture_default_str();
    build_cmd->add_flag("--no-range-check", no_range_check, "Build even when values are outside the band");
    build_cmd->footer("Example:\n  quorvel-cli build --plan plan.txt -o radio.bin --config QUORVEL.ini");

    ReportOptions report;
    CLI::App* report_cmd = app.add_subcommand(
        "report", "Write the channel plan that an image carries, as the 12-line text report (the plan format).");
    report_cmd->add_option("IMAGE", report.image, "Image file to read")->required();
    report_cmd->add_option("-o,--output", report.output, "Report file to write (default: standard output)");
    report_cmd->footer("Example:\n  quorvel-cli report radio.bin -o radio.txt");

    DividersOptions dividers;
    CLI::App* dividers_cmd = app.add_subcommand(
        "dividers", "Show the synthesizer's reference divider R and loop divider N chosen for each frequency.");
    dividers_cmd->add_option("MHZ", dividers.frequencies, "Frequencies in MHz")->required();
    dividers_cmd->add_flag("--json", dividers.json,
                           "One JSON array of objects with mhz, target_hz, r, n, error_hz, actual_mhz");
    dividers_cmd->footer("Example:\n  quorvel-cli dividers 28.000 29.001 30");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }
    build.range_check = !no_range_check;
    if (*build_cmd) return RunBuild(build);
    if (*report_cmd) return RunReport(report);
    if (*dividers_cmd) return RunDividers(dividers);
    return kExitUsage;
}
