// SPDX-License-Identifier: MIT
#include "plot/production_sheet.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <span>
#include <vector>

#include "files/checksum.hpp"
#include "files/plan_rows.hpp"
#include "files/report.hpp"
#include "files/terminal_text.hpp"
#include "image/image_check.hpp"
#include "image/text_values.hpp"
#include "plot/band_plot.hpp"

namespace quorvel::plot {
namespace {

// The page forbids everything but its own inline style: no script, no
// request of any kind (images, fonts, frames, forms, a base address).
constexpr char kContentPolicy[] = "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// On screen a sheet of paper's width; in print one A4 page, its margins the
// printer's usual.
constexpr char kStyle[] = R"(
@page { size: A4; margin: 11mm 12mm; }
* { box-sizing: border-box; }
html { background: #e8e8e8; }
body { margin: 0 auto; padding: 12mm; max-width: 210mm; background: #fff; color: #000;
       font: 9pt/1.25 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; }
header { display: flex; justify-content: space-between; align-items: baseline;
         border-bottom: 1.5pt solid #000; padding-bottom: 1.5mm; margin-bottom: 1mm; }
h1 { font-size: 15pt; margin: 0; }
h2 { font-size: 10pt; margin: 2.5mm 0 1mm; }
.facts { margin: 0; text-align: right; }
.facts dt { display: inline; font-weight: bold; }
.facts dd { display: inline; margin: 0 0 0 1.5mm; }
.facts dd::after { content: ""; display: block; }
.file, td.text, code { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; overflow-wrap: anywhere; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 0.5pt solid #888; padding: 0.2mm 1.2mm; }
th { background: #eee; font-weight: bold; text-align: center; }
th small { font-weight: normal; }
td { text-align: right; font-variant-numeric: tabular-nums; }
td.name { text-align: left; white-space: nowrap; }
tbody.tuneup tr:first-child td { border-top: 1.2pt solid #000; }
.columns { display: flex; gap: 5mm; }
.columns > section { flex: 1; min-width: 0; }
.columns > section:first-child { flex: 1.3; }
.plot svg { display: block; width: 100%; height: auto; }
td.outside, span.outside { color: #b00000; font-weight: bold; background: #fde8e8; }
.legend { margin: 0.5mm 0 0; font-size: 7.5pt; }
.notes { margin: 1mm 0 0; padding-left: 4mm; color: #900; font-size: 7.5pt; columns: 2; column-gap: 6mm; }
.warning { border: 1pt solid #900; color: #900; padding: 1mm 2mm; margin: 2mm 0; }
code { font-size: 8pt; }
.sha { margin: 1.5mm 0 0; }
.notice { margin: 0; overflow-wrap: anywhere; }
.sign div { margin-top: 6.5mm; border-top: 0.5pt solid #000; padding-top: 0.3mm; font-size: 7.5pt; }
footer { margin-top: 2mm; font-size: 7pt; color: #555; }
@media print {
  html { background: none; }
  body { margin: 0; padding: 0; max-width: none; font-size: 8.5pt; }
  section, table, svg { break-inside: avoid; }
  .notes { font-size: 7pt; }
}
)";

void Cell(std::string& out, std::string_view text, const char* cls = nullptr) {
    out += cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
    out += HtmlText(text);
    out += "</td>";
}

// Notes take room from the band plot's height in print, so that a sheet with
// many (a worn or foreign image, every frequency noted) stays one page: the
// characters of notes the page holds beside a plot of its full height, and
// how many more take a millimetre of it (two columns of some 65 characters
// in lines of 3 mm), down to the plot's least height.
constexpr std::size_t kRoomyNoteCharacters = 300;
constexpr std::size_t kNoteCharactersPerMm = 38;
constexpr std::size_t kPlotMm = 100, kLeastPlotMm = 30;

std::size_t PlotMm(std::size_t note_characters) {
    if (note_characters <= kRoomyNoteCharacters) return kPlotMm;
    const std::size_t less = (note_characters - kRoomyNoteCharacters) / kNoteCharactersPerMm;
    return less >= kPlotMm - kLeastPlotMm ? kLeastPlotMm : kPlotMm - less;
}

// FrequencyNotes' words for a frequency outside the band, which the table
// marks instead.
constexpr std::string_view kOutsideNote = "outside the 28-30 MHz band";

// A figure as show prints it, unless that is too long for the page's
// column (the offset of a frequency far beyond any band): then in its
// shortest form, which may have an exponent.
std::string Fitted(const std::string& text, double value) {
    constexpr std::size_t kWidest = 13;  // "+1000000.000", and a sign to spare
    return text.size() <= kWidest ? text : (value > 0 ? "+" : "") + ShortestText(value);
}

// The plan, a row per record with its RC code and its TX and RX texts as
// the image holds them, and beside each frequency what the synthesizer makes
// of its words and how far off that is. Returns how many characters its
// notes have.
std::size_t FiguresTable(std::string& out, const std::vector<ShowLine>& lines) {
    out +=
        "<table class=\"figures\"><thead><tr><th rowspan=\"2\">Record</th><th rowspan=\"2\">RC</th>"
        "<th colspan=\"4\">TX</th><th colspan=\"4\">RX</th></tr><tr>";
    for (int side = 0; side < 2; ++side) out += "<th>wanted MHz</th><th>makes MHz</th><th>off Hz</th><th>off ppm</th>";
    out += "</tr></thead>\n";
    for (const ShowRecord record : {ShowRecord::kMemory, ShowRecord::kTuneup}) {
        out += record == ShowRecord::kMemory ? "<tbody class=\"memory\">\n" : "<tbody class=\"tuneup\">\n";
        for (const ShowLine& l : lines) {
            if (l.row.record != record) continue;
            out += "<tr>";
            Cell(out, (record == ShowRecord::kMemory ? "memory " : "tune-up ") + std::to_string(l.row.number), "name");
            Cell(out, l.row.rc, "text");
            for (const bool tx : {true, false}) {
                const FrequencyFigures& f = tx ? l.tx : l.rx;
                // A frequency outside the band is marked where it stands (the legend says so).
                const bool outside = f.search.searched && !f.in_band;
                Cell(out, tx ? l.row.tx : l.row.rx, outside ? "text outside" : "text");
                Cell(out, MakesMhzText(f));
                Cell(out, Fitted(OffHzText(f), f.off_hz));
                Cell(out, Fitted(OffPpmText(f), f.off_ppm));
            }
            out += "</tr>\n";
        }
        out += "</tbody>\n";
    }
    out += "</table>\n";
    bool any_outside = false;
    for (const ShowLine& l : lines) {
        for (const FrequencyFigures* f : {&l.tx, &l.rx})
            any_outside = any_outside || (f->search.searched && !f->in_band);
    }
    if (any_outside)
        out += "<p class=\"legend\"><span class=\"outside\">Marked</span>: outside the 28-30 MHz band.</p>\n";
    // The other notes, a line per record, so that a plan with many stays on the page.
    std::string notes;
    std::size_t noted = 0;  // characters
    for (const ShowLine& l : lines) {
        std::string line;
        for (const bool tx : {true, false}) {
            const FrequencyFigures& f = tx ? l.tx : l.rx;
            for (const std::string& note : FrequencyNotes(f, true)) {
                if (f.search.searched && !f.in_band && note == kOutsideNote) continue;  // marked in the table
                line += (line.empty() ? "" : "; ") + std::string(tx ? "TX " : "RX ") + note;
            }
        }
        if (line.empty()) continue;
        const std::string name =
            (l.row.record == ShowRecord::kMemory ? "memory " : "tune-up ") + std::to_string(l.row.number);
        notes += "<li>" + HtmlText(name + ": " + line) + "</li>\n";
        noted += name.size() + 2 + line.size();
    }
    if (!notes.empty()) out += "<ul class=\"notes\">\n" + notes + "</ul>\n";
    return noted;
}

// The figures of the image alone and of the 64 KB part, a column each, as
// the programmer shows them for either part.
void ChecksumTable(std::string& out, const ByteChecksums& own, const ByteChecksums& in_part) {
    out +=
        "<table class=\"sums\"><thead><tr><th></th><th>27C256<br><small>32 KB: the image</small></th>"
        "<th>27C512<br><small>64 KB: image at 0x8000, 0xFF below</small></th></tr></thead><tbody>\n";
    auto row = [&out](const char* what, const std::string& a, const std::string& b) {
        out += "<tr>";
        Cell(out, what, "name");
        Cell(out, a, "text");
        Cell(out, b, "text");
        out += "</tr>\n";
    };
    row("bytes", std::to_string(own.bytes), std::to_string(in_part.bytes));
    row("sum16", SumHex(own.sum16, 4), SumHex(in_part.sum16, 4));
    row("sum32", SumHex(own.sum32, 8), SumHex(in_part.sum32, 8));
    row("CRC-32", SumHex(own.crc32, 8), SumHex(in_part.crc32, 8));
    out += "</tbody></table>\n";
}

}  // namespace

std::string HtmlText(std::string_view text) {
    const std::string shown = EscapeControlsToUtf8(text);
    std::string out;
    out.reserve(shown.size());
    for (const char c : shown) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string DateText(std::int64_t seconds) {
    using namespace std::chrono;
    // Whole days, rounded down (a time before 1970 belongs to the day it is in).
    seconds = std::clamp(seconds, kSheetDateFirst, kSheetDateLast);
    std::int64_t days = seconds / 86400;
    if (seconds % 86400 < 0) --days;
    const year_month_day day{sys_days{std::chrono::days{days}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

std::string ProductionSheetHtml(const EpromImage& image, const SheetFacts& facts) {
    const std::string name(NamePart(facts.file_name));
    const std::vector<ShowLine> lines = ShowLines(image);
    const std::span<const std::uint8_t> bytes(image.data(), std::min(facts.bytes, image.size()));
    const ByteChecksums own = ComputeChecksums(bytes);
    const DeviceBuffer part{kSheetPartBytes, kSheetPartOffset, 0xFF};
    const ByteChecksums in_part = ComputeDeviceChecksums(bytes, part);
    std::string plan;
    const std::size_t note_characters = FiguresTable(plan, lines);

    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") + kContentPolicy + "\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>Production sheet: " + HtmlText(name) + "</title>\n";
    out += std::string("<style>") + kStyle +
           "@media print { .plot svg { max-height: " + std::to_string(PlotMm(note_characters)) +
           "mm; } }\n</style>\n</head>\n<body>\n";

    out += "<header><h1>Production sheet</h1><dl class=\"facts\"><dt>Image</dt><dd class=\"file\">" + HtmlText(name) +
           "</dd><dt>Date</dt><dd class=\"date\">" + DateText(facts.date) + "</dd></dl></header>\n";
    if (facts.bytes != kImageSize || facts.longer) {
        out += "<p class=\"warning\">The file holds " +
               (facts.longer ? std::string("more than ") + std::to_string(kImageSize) : std::to_string(facts.bytes)) +
               " bytes, not " + std::to_string(kImageSize) + ": the checksums are of the " +
               std::to_string(bytes.size()) + " bytes read" +
               (facts.bytes < kImageSize ? ", the plan of the image as it reads with zero bytes after them" : "") +
               ".</p>\n";
    }

    out += "<section><h2>Channel plan and what the synthesizer makes of it</h2>\n";
    out += plan + "</section>\n";

    out += "<section class=\"plot\"><h2>Band plot</h2>\n";
    out += BandSvg(image, SvgUse::Inline);
    out += "</section>\n";

    out += "<div class=\"columns\">\n<section><h2>Checksums</h2>\n";
    ChecksumTable(out, own, in_part);
    out += "<p class=\"sha\">SHA-256 of the image:<br><code class=\"sha256\">" + Sha256Hex(own) +
           "</code></p>\n</section>\n";
    const std::string notice = NoticeFromImage(image, kModemHalf);
    const std::string tuneup_notice = NoticeFromImage(image, kTuneupHalf);
    out += "<section><h2>Notice</h2>\n<p class=\"notice\">" + HtmlText(notice) + "</p>\n";
    if (tuneup_notice != notice) out += "<p class=\"notice\">Tune-up half: " + HtmlText(tuneup_notice) + "</p>\n";
    out +=
        "<div class=\"sign\"><div>Programmed by, date</div><div>Checked by, date</div><div>Unit serial "
        "number</div></div>\n</section>\n</div>\n";
    out += "<footer>Made by " + HtmlText(facts.generator) + " from the image's own bytes.</footer>\n";
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace quorvel::plot
