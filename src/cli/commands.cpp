#include "cli/commands.hpp"
#include "cli/cli_support.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "files/config_file.hpp"
#include "files/image_file.hpp"
#include "files/plan_file.hpp"
#include "files/report.hpp"
#include "image/divider_search.hpp"
#include "image/image_builder.hpp"
#include "image/range_check.hpp"
#include "image/synth_sequence.hpp"
#include "image/text_values.hpp"

namespace quorvel::cli {
namespace {

std::string RecordName(const RangeFailure& f) {
    return (f.column == PlanColumn::kTuneup ? "tune-up " : "memory ") + std::to_string(f.record);
}

}  // namespace

int RunBuild(const BuildOptions& options) {
    const std::string plan_name = options.plan == "-" ? "standard input" : options.plan;
    std::string text;
    IoResult plan_read;
    if (!ReadWholeInput(options.plan, kPlanFileCap, "a plan", text, &plan_read)) {
        Error("cannot read plan " + Quote(plan_name) + ": " + plan_read.Reason());
        return kExitFailure;
    }
    PlanFile plan;
    std::string problem;
    std::string format = options.plan_format;
    if (format.empty()) {
        const std::string& p = options.plan;
        const bool csv = p.size() >= 4 && (p.substr(p.size() - 4) == ".csv" || p.substr(p.size() - 4) == ".CSV");
        format = csv ? "csv" : "report";
    }
    const int parsed = format == "csv" ? ParsePlanCsv(text, plan, problem) : ParsePlanText(text, plan, problem);
    if (!parsed) {
        Error("plan " + Quote(plan_name) + ", " + problem);
        return kExitFailure;
    }
    if (options.range_check) {
        const std::vector<RangeFailure> failures = PlanRangeFailures(plan.plan);
        for (const RangeFailure& f : failures) {
            const std::string& typed = plan.texts[f.record][static_cast<std::size_t>(f.column)];
            const bool rc = f.column == PlanColumn::kRc;
            // The value as typed, and what it was read as where that differs.
            std::size_t used = 0;
            const double read = rc ? IntegerValue(typed, &used) : DecimalValue(typed, &used);
            const std::string value =
                used == typed.size() && read == f.value ? typed : ShortestText(f.value) + " (from " + Quote(typed) + ")";
            const std::string limits = rc ? "1.." + std::to_string(RcCodeCount()) : "28..30 MHz";
            const std::size_t line = (f.column == PlanColumn::kTuneup ? plan.tuneup_lines : plan.lines)[f.record];
            Error("out of range: " + RecordName(f) + ", " + ColumnName(f.column) + ", " + value + " (allowed " +
                  limits + "; line " + std::to_string(line) + ")");
        }
        if (!failures.empty()) {
            Error(std::to_string(failures.size()) + " value(s) out of range; nothing written (--no-range-check builds anyway)");
            return kExitFailure;
        }
    }

    EpromImage image{};
    CodePaths paths;
    const AlertSink alert{[](std::string_view caption, std::string_view name, std::string_view why) {
        std::string message = std::string(caption) + ": " + Quote(std::string(name));
        if (name.empty()) message += " (the configuration file named no code image for this half)";
        if (!why.empty()) message += " (" + std::string(why) + ")";
        Error(message);
    }};
    // Everything this command reads: the output must be none of them.
    Inputs inputs{{"plan", plan_name, plan_read.id}};
    if (!LoadCodeImages(image, paths, alert, options.config, PosixFileOps(), InputKinds::kFilesAndPipes, &inputs)) {
        Error("nothing written");
        return kExitFailure;
    }
    BuildImage(image, plan.plan);
    int modified = 1;
    IoResult saved;
    if (!SaveImageFile(options.output, image, modified, &saved, PosixFileOps(), inputs)) {
        Error("cannot save " + Quote(options.output) + ": " + saved.Reason());
        return kExitFailure;
    }
    if (options.verbose) std::cout << ChecksumLine(options.output, ComputeChecksums(image)) << '\n';
    return kExitOk;
}

int RunReport(const ReportOptions& options) {
    EpromImage image{};
    IoResult read;
    if (!OpenImageArg(options.image, image, read)) return kExitFailure;
    if (read.bytes != kImageSize || read.longer) {
        Error("warning: " + Quote(options.image) +
              (read.longer ? " is longer than 32768 bytes; only its first 32768 are used"
                           : " holds " + std::to_string(read.bytes) + " bytes, not 32768; the rest reads as zero bytes"));
    }
    const std::string report = ConfigReportText(image, options.image);
    if (!options.output.empty()) {
        IoResult written;
        if (!WriteConfigReport(options.output, image, options.image, &written, PosixFileOps(),
                               {ImageInput(options.image, read)})) {
            Error("cannot write report " + Quote(options.output) + ": " + written.Reason());
            return kExitFailure;
        }
        return kExitOk;
    }
    std::cout.write(report.data(), static_cast<std::streamsize>(report.size()));
    return kExitOk;  // main checks that standard output took it
}

int RunDividers(const DividersOptions& options) {
    struct Row {
        double mhz;
        DividerResult result;
        double actual_mhz;
    };
    std::vector<Row> rows;
    for (const std::string& typed : options.frequencies) {
        std::size_t used = 0;
        const double mhz = DecimalValue(typed, &used);
        if (used == 0 || used != typed.size()) {
            Error("not a frequency in MHz: " + Quote(typed));
            return kExitUsage;
        }
        const double hz = mhz * 1000000.0;
        if (!(hz > 0.0) || !std::isfinite(hz)) {
            Error("the frequency must be above zero and finite: " + Quote(typed));
            return kExitUsage;
        }
        const DividerResult result = SearchSynthDividers(hz);
        rows.push_back({mhz, result, SynthesizedHz(result.r, result.n) / 1000000.0});
    }
    if (options.json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const Row& row : rows) {
            out.push_back({{"mhz", row.mhz},
                           {"target_hz", static_cast<double>(row.result.target_hz)},
                           {"r", row.result.r},
                           {"n", row.result.n},
                           {"error_hz", static_cast<double>(row.result.error_hz)},
                           {"actual_mhz", DecimalValue(FixedText(row.actual_mhz, 6))}});
        }
        std::cout << JsonDocument(out) << '\n';
        return kExitOk;
    }
    std::printf("%12s %14s %6s %6s %10s %14s\n", "MHz", "target Hz", "R", "N", "error Hz", "actual MHz");
    for (const Row& row : rows) {
        std::printf("%12s %14s %6u %6u %10s %14s\n", ShortestText(row.mhz).c_str(),
                    FixedText(row.result.target_hz, 0).c_str(), row.result.r, static_cast<unsigned>(row.result.n),
                    FixedText(row.result.error_hz, 0).c_str(), FixedText(row.actual_mhz, 6).c_str());
    }
    return kExitOk;
}

}  // namespace quorvel::cli
