// SPDX-License-Identifier: MIT
#include "cli/inspect_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/cli_support.hpp"
#include "files/terminal_text.hpp"
#include "image/image_builder.hpp"
#include "image/image_check.hpp"
#include "image/range_check.hpp"
#include "image/synth_frequency.hpp"
#include "image/text_values.hpp"

namespace quorvel::cli {

// Pads to at least four digits, enough for every offset in a 32768-byte image: 10 gives 0x000A and
// the last byte, 32767, gives 0x7FFF.
std::string HexOffset(std::size_t offset) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04zX", offset);
    return buf;
}

// Both ends are included, so a single differing byte shows the same offset twice.
std::string HexRange(std::size_t first, std::size_t last) { return HexOffset(first) + ".." + HexOffset(last); }

// ---- a frequency's figures ---------------------------------------------------

namespace {

// A figure rounded to `decimals` for JSON (null when unknown): the number
// whose shortest text is the rounded one, and 0 rather than -0.
Json Rounded(double value, int decimals) {
    // JSON has no number for NaN or infinity, so such a figure becomes null.
    if (!std::isfinite(value)) return nullptr;
    // Going through the decimal text gives the double nearest to the rounded figure, so no stray
    // digits are printed. With 3 decimals -0.0004 rounds to a negative zero, which compares equal
    // to 0.0 and is replaced by it on the next line.
    const double v = DecimalValue(FixedText(value, decimals));
    return v == 0.0 ? 0.0 : v;
}

}  // namespace

Json FrequencyJson(const FrequencyFigures& f, bool in_image) {
    // The search fields hold a result only when a search ran. Otherwise they are null, but their
    // keys stay, so a reader finds the same keys in every case.
    const bool s = f.search.searched;
    Json notes = Json::array();
    for (const std::string& note : FrequencyNotes(f, in_image)) notes.push_back(note);
    // The wanted frequency is passed on unrounded, while the computed figures go through Rounded.
    return Json{{"wanted_mhz", std::isfinite(f.wanted_mhz) ? Json(f.wanted_mhz) : Json(nullptr)},
                {"r", f.r},
                {"n", f.n},
                {"makes_mhz", Rounded(f.makes_hz / 1000000.0, 9)},
                {"off_hz", Rounded(f.off_hz, 3)},
                {"off_ppm", Rounded(f.off_ppm, 3)},
                {"target_hz", s ? Json(static_cast<double>(f.search.result.target_hz)) : Json(nullptr)},
                {"search_r", s ? Json(f.search.result.r) : Json(nullptr)},
                {"search_n", s ? Json(f.search.result.full_n) : Json(nullptr)},
                {"search_err_hz", s ? Json(static_cast<double>(f.search.result.error_hz)) : Json(nullptr)},
                {"in_band", f.in_band},
                {"n_fits", s ? Json(f.n_fits) : Json(nullptr)},
                {"notes", notes}};
}

// ---- verify ------------------------------------------------------------------

namespace {

// What verify has found so far; the JSON of a finding is made only when it
// is asked for.
struct FindingList {
    // When this is false, each finding carries an empty Json and its maker is never called.
    bool with_json = true;
    std::vector<Finding> findings;

    // make_json is called before Add returns and is not kept. That is why the callers' lambdas may
    // capture their local variables by reference.
    template <typename MakeJson>
    void Add(std::string text, const MakeJson& make_json) {
        findings.push_back({std::move(text), with_json ? make_json() : Json()});
    }
};

// A file of another size than an image's.
void SizeFindings(const IoResult& read, FindingList& found) {
    // The count alone is not enough: a read that stops at 32768 with more data behind it has the
    // right count, and only longer gives it away.
    if (read.bytes == kImageSize && !read.longer) return;
    const std::string size = read.longer ? "more than 32768" : std::to_string(read.bytes);
    found.Add("the file holds " + size + " bytes, not 32768", [&] {
        return Json{{"kind", "size"}, {"bytes", read.longer ? Json(nullptr) : Json(read.bytes)}};
    });
}

// A code area all 0xFF: the builder never writes the code areas, so the
// rebuild cannot tell a failed code image load (the area left 0xFF) from a
// good one.
void BlankCodeFinding(const EpromImage& image, const Region& r, FindingList& found) {
    const auto area = image.begin() + static_cast<std::ptrdiff_t>(r.offset);
    if (!std::all_of(area, area + static_cast<std::ptrdiff_t>(r.size), [](std::uint8_t b) { return b == 0xFF; }))
        return;
    // The last byte inside the area, since ranges are printed with both ends included.
    const std::size_t last = r.offset + r.size - 1;
    found.Add(r.name + ": blank, all " + std::to_string(r.size) + " bytes are 0xFF (" + HexRange(r.offset, last) + ")",
              [&] {
                  return Json{{"kind", "blank_code"}, {"region", r.name}, {"first", r.offset}, {"last", last}};
              });
}

// A code area that is not its configured code image, and whether it holds
// the other half's instead.
void ConfiguredCodeFinding(const EpromImage& image, const Region& r, const ConfiguredCode& code, FindingList& found) {
    const auto area = image.begin() + static_cast<std::ptrdiff_t>(r.offset);
    // The half decides which configured file belongs in this area and which one would be the
    // mistaken one.
    const bool modem = r.half == kModemHalf;
    const std::string& own = modem ? code.modem : code.tuneup;
    const std::string& other = modem ? code.tuneup : code.modem;
    const auto own_area = code.loaded.begin() + static_cast<std::ptrdiff_t>(r.offset);
    // The half constants serve as byte offsets here. The other code image is taken from the start
    // of its half, so the comparison assumes that a code area begins its half and that r.size
    // bytes are there in both.
    const auto other_area = code.loaded.begin() + static_cast<std::ptrdiff_t>(modem ? kTuneupHalf : kModemHalf);
    std::size_t count = 0, first = 0, last = 0;
    for (std::size_t i = 0; i < r.size; ++i) {
        if (area[i] == own_area[i]) continue;
        // The first mismatch sets first, and each later one only moves last. The offsets are
        // turned from area-relative into image-relative, so index 5 in an area starting at 16384
        // is reported as 16389.
        if (count++ == 0) first = r.offset + i;
        last = r.offset + i;
    }
    if (count == 0) return;
    // The classic mistake: the two code images loaded into each other's half.
    const bool swapped = std::equal(area, area + static_cast<std::ptrdiff_t>(r.size), other_area);
    // swapped needs the whole area to equal the other code image. An area holding only part of it
    // is reported as plain differing bytes.
    const std::string other_what = modem ? "tune-up code image" : "modem code image";
    found.Add(r.name + ": " + (swapped ? "holds the " + other_what + " " + QuotedEscaped(other) + ": " : "") +
                  std::to_string(count) + " byte(s) differ from " + QuotedEscaped(own) + " (" + HexRange(first, last) +
                  ")",
              [&] {
                  // holds is null unless the halves were swapped, so a program can detect the
                  // mix-up without parsing the text.
                  return Json{{"kind", "code"},
                              {"region", r.name},
                              {"file", JsonText(own)},
                              {"count", count},
                              {"first", first},
                              {"last", last},
                              {"holds", swapped ? Json(JsonText(other)) : Json(nullptr)}};
              });
}

void CodeAreaFindings(const EpromImage& image, const ConfiguredCode* code, FindingList& found) {
    for (const Region& r : ImageRegions()) {
        if (r.kind != RegionKind::kCode) continue;
        // The blank check needs no configuration. With one, a blank area can give two findings:
        // that it is blank, and how many bytes differ from its file.
        BlankCodeFinding(image, r, found);
        if (code) ConfiguredCodeFinding(image, r, *code, found);
    }
}

// What a differing ChannelBlock's finding adds: the texts the block should
// have been built from, and what its words make instead, the frequencies the
// radio would be on.
struct ChannelAccount {
    std::string context;  // " for TX '...', RX '...', RC '...'"
    std::string makes;    // "; its words: TX R ..., N ... make ... MHz (... Hz off), RX ..."
    FrequencyFigures tx, rx;
};

// block must be a channel block: its half selects the memory or tune-up records, and its record is
// the index into them. The texts and words come from the image as it is, the wanted frequencies
// from the plan read from it.
ChannelAccount ChannelBlockAccount(const EpromImage& image, const ChannelPlan& plan, const Region& block) {
    const std::size_t h = block.half, n = block.record;
    ChannelAccount a;
    a.context = " for TX " + QuotedEscaped(SlotOf(image, h, n, kTxSlot)) + ", RX " +
                QuotedEscaped(SlotOf(image, h, n, kRxSlot)) +
                (h == kModemHalf ? ", RC " + QuotedEscaped(SlotOf(image, h, n, kRcSlot)) : "");
    const ChannelRecord& rec = h == kModemHalf ? plan.memory[n] : plan.tuneup[n];
    // These are the words actually stored in the image, not those of the rebuild, so the figures
    // made from them show where the radio would really be.
    const ChannelWords w = ReadChannelWords(image, h, n);
    a.tx = FiguresOf(rec.tx, SynthFor(rec.tx), static_cast<std::uint16_t>(w.r_tx), w.n_tx);
    a.rx = FiguresOf(rec.rx, SynthFor(rec.rx), static_cast<std::uint16_t>(w.r_rx), w.n_rx);
    // Words that give no finite frequency are said to make nothing, and the offset is left out
    // when it cannot be computed.
    auto one = [](const char* side, const FrequencyFigures& f) {
        return std::string(side) + " R " + std::to_string(f.r) + ", N " + std::to_string(f.n) + " make " +
               (std::isfinite(f.makes_hz) ? MakesMhzText(f) + " MHz" : "nothing") +
               (std::isfinite(f.off_hz) ? " (" + OffHzText(f) + " Hz off)" : "");
    };
    a.makes = "; its words: " + one("TX", a.tx) + ", " + one("RX", a.rx);
    return a;
}

// Each region in which the image is not what the builder makes from the
// plan it carries, with its own notice.
void RebuildFindings(const EpromImage& image, const ChannelPlan& plan, FindingList& found) {
    // Starting from a copy means that any byte BuildImage does not write compares equal. A
    // difference can therefore only come from something the builder writes.
    EpromImage rebuilt = image;
    // The notice is taken from the image itself, so a notice of its own does not count as a
    // difference.
    BuildImage(rebuilt, plan, NoticeFromImage(image, kModemHalf));
    for (const RegionDifference& d : CompareImages(image, rebuilt)) {
        const bool channel = d.region->kind == RegionKind::kChannelBlock;
        // For every other kind of region the account stays empty, and its two texts add nothing to
        // the message put together below.
        const ChannelAccount a = channel ? ChannelBlockAccount(image, plan, *d.region) : ChannelAccount{};
        found.Add(d.region->name + ": " + std::to_string(d.count) + " byte(s) differ from the rebuild" + a.context +
                      " (" + HexRange(d.first, d.last) + ")" + a.makes,
                  [&] {
                      Json j{{"kind", "region"}, {"region", d.region->name}, {"offset", d.region->offset},
                             {"count", d.count}, {"first", d.first},         {"last", d.last}};
                      if (channel) {
                          // Channel blocks also carry the figures of both sides, so that a program
                          // gets as numbers what the text says after "its words".
                          j["tx"] = FrequencyJson(a.tx, true);
                          j["rx"] = FrequencyJson(a.rx, true);
                      }
                      return j;
                  });
    }
}

// The bytes behind each TableBlock, as a code-image load leaves them.
void TailFindings(const EpromImage& image, FindingList& found) {
    // The two kinds of tail differ only in the byte they must hold: 0x00 in a zero tail, 0xFF in a
    // fill tail. All other regions are skipped.
    for (const Region& r : ImageRegions()) {
        const bool zero_tail = r.kind == RegionKind::kZeroTail;
        if (!zero_tail && r.kind != RegionKind::kFillTail) continue;
        const std::uint8_t want = zero_tail ? 0x00 : 0xFF;
        std::size_t count = 0, first = 0, last = 0;
        for (std::size_t i = r.offset; i < r.offset + r.size; ++i) {
            if (image[i] == want) continue;
            // Here i already counts from the start of the image, so no offset is added as in the
            // code comparison.
            if (count++ == 0) first = i;
            last = i;
        }
        if (!count) continue;
        found.Add(
            r.name + ": " + std::to_string(count) + " byte(s) are not " + (zero_tail ? "0x00" : "0xFF") + " (" +
                HexRange(first, last) + ")",
            [&] {
                return Json{{"kind", "tail"}, {"region", r.name}, {"count", count}, {"first", first}, {"last", last}};
            });
    }
}

// Each value of the plan outside its range.
void RangeFindings(const ChannelPlan& plan, FindingList& found) {
    for (const RangeFailure& f : PlanRangeFailures(plan)) {
        const std::string record =
            (f.column == PlanColumn::kTuneup ? "tune-up " : "memory ") + std::to_string(f.record);
        // A frequency outside the band may also have an N beyond the loop word.
        const bool frequency = f.column != PlanColumn::kRc;
        // An RC value is no frequency and has no divider to compute, so its figures stay at their
        // defaults.
        const FrequencyFigures figures = frequency ? BuilderFigures(f.value) : FrequencyFigures{};
        std::string beyond;
        // This is reached for RC values too. The default figures must therefore have n_fits set,
        // or an RC finding would speak of a loop word.
        if (!figures.n_fits) {
            beyond = " (N " + std::to_string(figures.search.result.full_n) +
                     " does not fit the 16-bit loop word, which holds " + std::to_string(figures.n) + ")";
        }
        found.Add("out of range: " + record + ", " + ColumnName(f.column) + ", " + ShortestText(f.value) + beyond, [&] {
            // A value JSON cannot hold as a number, such as NaN, is given as text rather than
            // null, so the report still shows what was found. Both in_band and n_fits are null for
            // an RC value.
            return Json{{"kind", "range"},
                        {"record", record},
                        {"column", ColumnName(f.column)},
                        {"value", std::isfinite(f.value) ? Json(f.value) : Json(ShortestText(f.value))},
                        {"in_band", frequency ? Json(false) : Json(nullptr)},
                        {"n_fits", frequency && figures.search.searched ? Json(figures.n_fits) : Json(nullptr)}};
        });
    }
}

// A tune-up record has one frequency: its TX and RX texts are the same.
void TuneupTextFindings(const EpromImage& image, FindingList& found) {
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const std::string tx = SlotOf(image, kTuneupHalf, i, kTxSlot);
        const std::string rx = SlotOf(image, kTuneupHalf, i, kRxSlot);
        // The texts are compared, not their values: "145.5" and "145.50" are the same frequency
        // but still give a finding.
        if (tx == rx) continue;
        found.Add("tune-up " + std::to_string(i) + ": TX text " + QuotedEscaped(tx) + " and RX text " +
                      QuotedEscaped(rx) + " differ",
                  [&] {
                      return Json{{"kind", "tuneup_texts"}, {"record", i}, {"tx", JsonText(tx)}, {"rx", JsonText(rx)}};
                  });
    }
}

}  // namespace

std::vector<Finding> VerifyFindings(const EpromImage& image, const IoResult& read, bool with_json,
                                    const ConfiguredCode* code) {
    // The order of the calls is the order of the findings in the output. Each check adds to the
    // same list and none stops the others, so one run reports everything.
    FindingList found{with_json, {}};
    SizeFindings(read, found);
    CodeAreaFindings(image, code, found);
    // Read once and used twice: as the source of the rebuild and as the values to check for range.
    // Both therefore judge the same numbers.
    const ChannelPlan plan = PlanFromImage(image);
    RebuildFindings(image, plan, found);
    TailFindings(image, found);
    RangeFindings(plan, found);
    TuneupTextFindings(image, found);
    // A member of a local object is not moved on return by itself, so without std::move the whole
    // list would be copied.
    return std::move(found.findings);
}

// ---- show --------------------------------------------------------------------

namespace {

// A slot text as a CSV cell: control bytes escaped, quoted where it needs it.
std::string CsvCell(const std::string& slot) {
    // Escaping comes first, so a line break in a slot is no longer raw when the cell is examined,
    // and only a comma or a quotation mark remains to call for quoting.
    const std::string text = EscapeControls(slot);
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string out = "\"";
    // CSV doubles a quotation mark inside a quoted cell, so a"b becomes "a""b".
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The figures' CSV cells in the order of kFigureColumns; empty where unknown.
constexpr const char* kFigureColumns[] = {"r",        "n",        "makes_mhz",     "off_hz",  "off_ppm", "target_hz",
                                          "search_r", "search_n", "search_err_hz", "in_band", "n_fits"};
std::string FigureCells(const FrequencyFigures& f) {
    const bool s = f.search.searched;
    // An unknown figure gives an empty cell, unlike the JSON, which has null there.
    auto fixed = [](double v, int decimals) { return std::isfinite(v) ? SignedText(v, decimals) : std::string(); };
    // Goes by position: a column added to or moved in kFigureColumns needs the same change here,
    // or the values end up under the wrong headings.
    const std::string cells[] = {std::to_string(f.r),
                                 std::to_string(f.n),
                                 std::isfinite(f.makes_hz) ? FixedText(f.makes_hz / 1000000.0, 9) : "",
                                 fixed(f.off_hz, 3),
                                 fixed(f.off_ppm, 3),
                                 s ? FixedText(f.search.result.target_hz, 0) : "",
                                 s ? std::to_string(f.search.result.r) : "",
                                 s ? std::to_string(f.search.result.full_n) : "",
                                 s ? ShortestText(static_cast<double>(f.search.result.error_hz)) : "",
                                 f.in_band ? "true" : "false",
                                 s ? (f.n_fits ? "true" : "false") : ""};
    std::string out;
    // The comma depends on out being non-empty. This works because the first cell, R, always has a
    // digit; an empty cell in first place would lose its comma and shift the row.
    for (const std::string& cell : cells) out += (out.empty() ? "" : ",") + cell;
    return out;
}

}  // namespace

std::string ShowCsvText(const std::vector<ShowLine>& lines) {
    std::string out = "record,number,tx_mhz,rx_mhz,rc";
    // The heading has 5 columns for the record and 11 figures for each side, 27 in all. TX comes
    // before RX, as in the rows below.
    for (const char* side : {"tx_", "rx_"}) {
        for (const char* column : kFigureColumns) out += std::string(",") + side + column;
    }
    out += '\n';
    for (const ShowLine& l : lines) {
        const ShowRow& r = l.row;
        out += ShowRecordName(r.record) + ',' + std::to_string(r.number) + ',' + CsvCell(r.tx) + ',' + CsvCell(r.rx) +
               ',' + CsvCell(r.rc) + ',' + FigureCells(l.tx) + ',' + FigureCells(l.rx) + '\n';
    }
    return out;
}

std::string ShowTableText(const std::vector<ShowLine>& lines) {
    // A row per frequency, its notes after its figures; the heading names
    // them only when a row has one, so that the table of a sound plan fits 80
    // columns.
    std::string rows;
    // Whether the heading needs a notes column is known only after the last row, so the rows are
    // gathered first and put behind the heading at the end.
    bool any_notes = false;
    for (const ShowLine& l : lines) {
        const ShowRow& r = l.row;
        const std::string name = (r.record == ShowRecord::kMemory ? "memory " : "tune-up ") + std::to_string(r.number);
        for (const bool tx : {true, false}) {
            const FrequencyFigures& f = tx ? l.tx : l.rx;
            std::string notes;
            for (const std::string& note : FrequencyNotes(f, true)) notes += (notes.empty() ? "" : "; ") + note;
            any_notes = any_notes || !notes.empty();
            // The widths must match those of the heading below, or the columns no longer line up.
            // The strings behind c_str() are temporaries that last until the whole expression
            // ends, so Formatted can still read them.
            rows += Formatted("%-10s %-5s %4s %10s %4u %5u %10s %8s %7s %13s", name.c_str(), tx ? "TX" : "RX",
                              EscapeControls(r.rc).c_str(), EscapeControls(tx ? r.tx : r.rx).c_str(),
                              static_cast<unsigned>(f.r), static_cast<unsigned>(f.n), MakesMhzText(f).c_str(),
                              OffHzText(f).c_str(), OffPpmText(f).c_str(), SearchErrText(f).c_str()) +
                    (notes.empty() ? "" : "  " + notes) + '\n';
        }
    }
    // The heading's labels are all strings, so R and N use %4s and %5s where the rows have %4u and
    // %5u of the same width.
    return Formatted("%-10s %-5s %4s %10s %4s %5s %10s %8s %7s %13s%s\n", "record", "TX/RX", "RC", "wanted MHz", "R",
                     "N", "makes MHz", "off Hz", "off ppm", "search err Hz", any_notes ? "  notes" : "") +
           rows;
}

Json ShowRecordsJson(const std::vector<ShowLine>& lines) {
    Json out = Json::array();
    for (const ShowLine& l : lines) {
        const ShowRow& r = l.row;
        // A slot whose text gives no finite number becomes null; the text field beside it still
        // shows what the slot holds.
        auto number = [](double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); };
        Json row{{"record", ShowRecordName(r.record)}, {"number", r.number},        {"tx_mhz", number(r.tx_mhz)},
                 {"rx_mhz", number(r.rx_mhz)},         {"tx_text", JsonText(r.tx)}, {"rx_text", JsonText(r.rx)}};
        // Only memory records have the rc keys. For a tune-up record they are absent rather than
        // null.
        if (r.record == ShowRecord::kMemory) {
            row["rc"] = r.rc_value;
            row["rc_text"] = JsonText(r.rc);
        }
        // The figures come from FrequencyJson with in_image true, as for the findings of verify,
        // so both commands describe a frequency with the same keys.
        row["tx"] = FrequencyJson(l.tx, true);
        row["rx"] = FrequencyJson(l.rx, true);
        out.push_back(row);
    }
    return out;
}

}  // namespace quorvel::cli
