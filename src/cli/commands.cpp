// SPDX-License-Identifier: MIT
#include "cli/commands.hpp"
#include "cli/cli_support.hpp"
#include "cli/inspect_core.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "files/config_file.hpp"
#include "files/image_file.hpp"
#include "files/plan_file.hpp"
#include "files/report.hpp"
#include "files/terminal_text.hpp"
#include "image/divider_search.hpp"
#include "image/image_builder.hpp"
#include "image/image_check.hpp"
#include "image/range_check.hpp"
#include "image/synth_sequence.hpp"
#include "image/text_values.hpp"
#include "plot/production_sheet.hpp"
#include "quorvel/build_config.hpp"

namespace quorvel::cli {
namespace {

std::string RecordName(std::size_t record, PlanColumn column) {
    return (column == PlanColumn::kTuneup ? "tune-up " : "memory ") + std::to_string(record);
}

// Reads and parses the plan build was given; on failure says why.
bool ReadPlanArg(const BuildOptions& options, PlanFile& plan, IoResult& plan_read) {
    const std::string plan_name = InputName(options.plan);
    std::string text;
    if (!ReadWholeInput(options.plan, kPlanFileCap, "a plan", text, &plan_read)) {
        Error("cannot read plan " + QuotedEscaped(plan_name) + ": " + plan_read.Reason());
        return false;
    }
    std::string problem;
    if (!ParsePlan(text, PlanFormatFor(options.plan, options.plan_format), plan, problem)) {
        Error("plan " + QuotedEscaped(plan_name) + ", " + problem);
        return false;
    }
    return true;
}

// A value of the plan as typed, and what it was read as where that differs.
std::string TypedValue(const PlanFile& plan, std::size_t record, PlanColumn column, double value) {
    const std::string& typed = plan.texts[record][static_cast<std::size_t>(column)];
    std::size_t used = 0;
    const double read = column == PlanColumn::kRc ? IntegerValue(typed, &used) : DecimalValue(typed, &used);
    return used == typed.size() && read == value ? typed : ShortestText(value) + " (from " + QuotedEscaped(typed) + ")";
}

// The line of the plan that gave a value.
std::string LineOf(const PlanFile& plan, std::size_t record, PlanColumn column) {
    return std::to_string((column == PlanColumn::kTuneup ? plan.tuneup_lines : plan.lines)[record]);
}

// Whether the plan must not be built: a value out of range (unless the range
// check is off), or one whose text in the image reads back as another value,
// which makes an image that verify rejects (the rebuild from its texts gives
// other bytes). Each is said, then the counts. The check builds the plan in
// image, its searches' results kept in memo.
bool PlanRefused(const PlanFile& plan, bool range_check, EpromImage& image, DividerMemo& memo) {
    std::vector<RangeFailure> range_failures;
    if (range_check) {
        range_failures = PlanRangeFailures(plan.plan);
        for (const RangeFailure& f : range_failures) {
            const std::string limits =
                f.column == PlanColumn::kRc ? "1.." + std::to_string(RcCodeCount()) : "28..30 MHz";
            Error("out of range: " + RecordName(f.record, f.column) + ", " + ColumnName(f.column) + ", " +
                  TypedValue(plan, f.record, f.column, f.value) + " (allowed " + limits + "; line " +
                  LineOf(plan, f.record, f.column) + ")");
        }
    }
    std::size_t text_failures = 0;
    for (const TextFailure& f : PlanTextFailures(plan.plan, image, memo)) {
        const bool out_of_range =
            std::any_of(range_failures.begin(), range_failures.end(),
                        [&f](const RangeFailure& r) { return r.record == f.record && r.column == f.column; });
        if (out_of_range) continue;  // said already
        ++text_failures;
        Error("reads back as another value: " + RecordName(f.record, f.column) + ", " + ColumnName(f.column) + ", " +
              TypedValue(plan, f.record, f.column, f.value) + " (its text in the image, " + QuotedEscaped(f.text) +
              ", reads back as " + ShortestText(f.read_back) + ", from which verify rebuilds other bytes; line " +
              LineOf(plan, f.record, f.column) + ")");
    }
    if (range_failures.empty() && text_failures == 0) return false;
    std::string counts;
    if (!range_failures.empty()) counts = std::to_string(range_failures.size()) + " value(s) out of range";
    if (!range_failures.empty() && text_failures != 0) counts += ", ";
    if (text_failures != 0)
        counts += std::to_string(text_failures) + " value(s) whose text reads back as another value";
    // The range check is the only refusal --no-range-check lifts.
    Error(counts + "; nothing written" + (text_failures == 0 ? " (--no-range-check builds anyway)" : ""));
    return true;
}

// Writes the built image where build was told: standard output, or a safe
// save; with --verbose its checksums beside it.
int WriteBuiltImage(const BuildOptions& options, const EpromImage& image, const Inputs& inputs) {
    if (options.output == kStandardStream) {
        if (!WriteStandardOutput(image, true)) return kExitFailure;
        // The image has standard output: the figures go beside it.
        if (options.verbose) std::cerr << ChecksumLine("standard output", ComputeChecksums(image)) << '\n';
        return kExitOk;
    }
    int modified = 1;
    IoResult saved;
    if (!SaveImageFile(options.output, image, modified, &saved, SystemFileOps(), inputs)) {
        Error("cannot save " + QuotedEscaped(options.output) + ": " + saved.Reason());
        return kExitFailure;
    }
    WarnIfAny(saved);
    if (options.verbose) std::cout << ChecksumLine(options.output, ComputeChecksums(image)) << '\n';
    return kExitOk;
}

}  // namespace

int RunBuild(const BuildOptions& options) {
    PlanFile plan;
    IoResult plan_read;
    EpromImage image{};
    DividerMemo memo;  // the check's searches, which the build takes again
    if (!ReadPlanArg(options, plan, plan_read) || PlanRefused(plan, options.range_check, image, memo)) {
        return kExitFailure;
    }
    CodePaths paths;
    // Everything this command reads: the output must be none of them.
    Inputs inputs{{"plan", InputName(options.plan), plan_read.id}};
    if (!LoadConfiguredCodeImages(options.config, image, paths, &inputs)) {
        Error("nothing written");
        return kExitFailure;
    }
    if ((options.output == kStandardStream || options.verbose) && !StandardOutputMayTake(inputs)) {
        return kExitFailure;
    }
    BuildImage(image, plan.plan, DefaultNotice(), memo);
    return WriteBuiltImage(options, image, inputs);
}

namespace {

// html for an output named *.html or *.htm, as build takes a plan named
// *.csv for CSV; text for any other name and for standard output.
bool ReportIsHtml(const ReportOptions& options) {
    if (!options.format.empty()) return options.format == "html";
    const std::string& name = options.output;
    auto ends = [&name](std::string_view lower, std::string_view upper) {
        return name.size() > lower.size() && (name.compare(name.size() - lower.size(), lower.size(), lower) == 0 ||
                                              name.compare(name.size() - upper.size(), upper.size(), upper) == 0);
    };
    return ends(".html", ".HTML") || ends(".htm", ".HTM");
}

}  // namespace

bool SheetDate(const char* source_date_epoch, std::int64_t now, std::int64_t& date, std::string& error) {
    if (!source_date_epoch || !*source_date_epoch) {  // unset, or set empty as Windows cannot tell apart
        date = now;
        return true;
    }
    // As reproducible builds take it: decimal digits, seconds since 1970 UTC.
    const std::string_view text(source_date_epoch);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || ec != std::errc() ||
        end != text.data() + text.size() || value > plot::kSheetDateLast) {
        error = "SOURCE_DATE_EPOCH " + QuotedEscaped(std::string(text)) +
                " is not a time the sheet can date (whole seconds since 1970-01-01 00:00 UTC, digits only, at most " +
                std::to_string(plot::kSheetDateLast) + ", 9999-12-31)";
        return false;
    }
    date = value;
    return true;
}

int RunReport(const ReportOptions& options) {
    const bool html = ReportIsHtml(options);
    std::int64_t date = 0;
    if (html) {
        std::string error;
        if (!SheetDate(
                std::getenv("SOURCE_DATE_EPOCH"),
                static_cast<std::int64_t>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())), date,
                error)) {
            Error(error);
            return kExitFailure;
        }
    }
    EpromImage image{};
    IoResult read;
    if (!OpenImageArg(options.image, image, read)) return kExitFailure;
    WarnAboutSize(options.image, read);
    const bool to_file = !options.output.empty() && options.output != kStandardStream;
    std::string text;
    if (html) {
        plot::SheetFacts facts;
        facts.file_name = InputName(options.image);
        facts.date = date;
        facts.bytes = read.bytes;
        facts.longer = read.longer;
        facts.generator = std::string("quorvel-cli ") + build_config::kVersion;
        text = plot::ProductionSheetHtml(image, facts);
    } else if (!to_file) {
        text = ConfigReportText(image, InputName(options.image));
    }
    if (to_file) {
        IoResult written;
        const int saved = html ? WriteFileSafely(options.output,
                                                 std::span<const std::uint8_t>(
                                                     reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                                 &written, SystemFileOps(), {ImageInput(options.image, read)})
                               : WriteConfigReport(options.output, image, InputName(options.image), &written,
                                                   SystemFileOps(), {ImageInput(options.image, read)});
        if (!saved) {
            Error(std::string("cannot write ") + (html ? "production sheet " : "report ") +
                  QuotedEscaped(options.output) + ": " + written.Reason());
            return kExitFailure;
        }
        WarnIfAny(written);
        return kExitOk;
    }
    // A sheet is larger than the stream's buffer: written as one, so that a
    // write that fails is told with its reason.
    WriteStandardOutput(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        false);
    return kExitOk;  // main checks that standard output took it
}

int RunDividers(const DividersOptions& options) {
    std::vector<FrequencyFigures> rows;
    for (const std::string& typed : options.frequencies) {
        std::size_t used = 0;
        const double mhz = DecimalValue(typed, &used);
        if (used == 0 || used != typed.size()) {
            Error("not a frequency in MHz: " + QuotedEscaped(typed));
            return kExitUsage;
        }
        const double hz = mhz * 1000000.0;
        if (!(hz > 0.0) || !std::isfinite(hz)) {
            Error("the frequency must be above zero and finite: " + QuotedEscaped(typed));
            return kExitUsage;
        }
        // The image would hold the words, not the search's N: what they make is shown.
        rows.push_back(BuilderFigures(mhz));
    }
    if (options.json) {
        Json out = Json::array();
        for (const FrequencyFigures& f : rows) out.push_back(FrequencyJson(f, false));
        std::cout << JsonDocument({{"format", kFiguresJsonFormat}, {"frequencies", out}}) << '\n';
        return kExitOk;
    }
    // A row's notes after its figures; the heading names them only when a row has one.
    std::vector<std::string> notes;
    for (const FrequencyFigures& f : rows) {
        std::string joined;
        for (const std::string& note : FrequencyNotes(f, false)) joined += (joined.empty() ? "" : "; ") + note;
        notes.push_back(joined);
    }
    const bool any_notes = std::any_of(notes.begin(), notes.end(), [](const std::string& n) { return !n.empty(); });
    std::cout << Formatted("%10s %9s %4s %5s %10s %8s %7s %13s%s\n", "wanted MHz", "target Hz", "R", "N", "makes MHz",
                           "off Hz", "off ppm", "search err Hz", any_notes ? "  notes" : "");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FrequencyFigures& f = rows[i];
        std::cout << Formatted("%10s %9s %4u %5u %10s %8s %7s %13s", ShortestText(f.wanted_mhz).c_str(),
                               FixedText(f.search.result.target_hz, 0).c_str(), static_cast<unsigned>(f.r),
                               static_cast<unsigned>(f.n), MakesMhzText(f).c_str(), OffHzText(f).c_str(),
                               OffPpmText(f).c_str(), SearchErrText(f).c_str())
                  << (notes[i].empty() ? "" : "  " + notes[i]) << '\n';
    }
    return kExitOk;
}

}  // namespace quorvel::cli
