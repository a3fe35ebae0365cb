// SPDX-License-Identifier: MIT
#include "files/plan_rows.hpp"

#include <cmath>

#include "image/image_check.hpp"
#include "image/range_check.hpp"
#include "image/synth_frequency.hpp"
#include "image/text_values.hpp"

namespace quorvel {
namespace {

// The trimmed text of a slot, as a table shows it.
std::string Trimmed(const std::string& text) {
    // Only leading spaces are cut; trailing ones stay. A slot of nothing but spaces gives an empty
    // text.
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::string ShowRecordName(ShowRecord record) { return record == ShowRecord::kMemory ? "memory" : "tuneup"; }

std::string SlotOf(const EpromImage& image, std::size_t half, std::size_t record, std::size_t slot) {
    return SlotText(image, TextSlotOffset(half, record, slot));
}

Synth SynthFor(double mhz) {
    Synth s;
    const double hz = mhz * 1000000.0;
    // Written as a negated test so that NaN is caught too: a plain hz <= 0.0 would let it through
    // to the search.
    if (!(hz > 0.0)) return s;  // the builder gives such a frequency no search
    s.searched = true;
    s.result = SearchSynthDividers(hz);
    return s;
}

// The texts are read from the slots while the values come from PlanFromImage, so a row shows both
// what is written and what it reads as. Rows come in a fixed order: the memory records by number,
// then the tune-up records by number.
std::vector<ShowRow> ShowRows(const EpromImage& image) {
    const ChannelPlan plan = PlanFromImage(image);
    std::vector<ShowRow> rows;
    for (std::size_t half : {kModemHalf, kTuneupHalf}) {
        for (std::size_t i = 0; i < kChannelCount; ++i) {
            const bool memory = half == kModemHalf;
            const ChannelRecord& rec = memory ? plan.memory[i] : plan.tuneup[i];
            // Filled by position, so these must stay in the order of ShowRow's fields. A tune-up
            // row repeats its TX slot as the RX text and has an empty RC text.
            ShowRow row{memory ? ShowRecord::kMemory : ShowRecord::kTuneup,
                        i,
                        Trimmed(SlotOf(image, half, i, kTxSlot)),
                        Trimmed(SlotOf(image, half, i, memory ? kRxSlot : kTxSlot)),
                        memory ? Trimmed(SlotOf(image, half, i, kRcSlot)) : "",
                        SynthFor(rec.tx),
                        SynthFor(rec.rx),
                        rec.tx,
                        rec.rx,
                        rec.rc};
            rows.push_back(row);
        }
    }
    return rows;
}

// ---- a frequency's figures ---------------------------------------------------

FrequencyFigures FiguresOf(double wanted_mhz, const Synth& search, std::uint16_t r, std::uint16_t n) {
    FrequencyFigures f;
    f.wanted_mhz = wanted_mhz;
    f.search = search;
    f.r = r;
    f.n = n;
    f.makes_hz = SynthOutputHz(r, n);
    // As the builder converts: MHz times the single-precision 1,000,000.
    const double wanted_hz = wanted_mhz * 1000000.0;
    // Both off figures stay NaN, shown as "-", unless each side is finite and the wanted one is
    // above zero, which also keeps the division below from dividing by zero. For example, 57 Hz
    // off at 28.5 MHz is 2 ppm.
    if (std::isfinite(f.makes_hz) && wanted_hz > 0.0 && std::isfinite(wanted_hz)) {
        f.off_hz = f.makes_hz - wanted_hz;
        f.off_ppm = f.off_hz / wanted_hz * 1000000.0;
    }
    f.in_band = FrequencyInRange(wanted_mhz);
    // Without a search, full_n means nothing, so it counts as fitting and FrequencyNotes does not
    // quote it. With one, 65535 still fits; 65536 or a negative N does not.
    f.n_fits = !search.searched || (search.result.full_n >= 0 && search.result.full_n <= 0xFFFF);
    return f;
}

FrequencyFigures BuilderFigures(double wanted_mhz) {
    // One search serves as both the reference and the source of the words. Without it the words
    // are 0 and 0, and R 0 leaves the made frequency NaN.
    const Synth s = SynthFor(wanted_mhz);
    return FiguresOf(wanted_mhz, s, s.searched ? static_cast<std::uint16_t>(s.result.r) : 0,
                     s.searched ? s.result.n : 0);
}

std::vector<std::string> FrequencyNotes(const FrequencyFigures& f, bool in_image) {
    std::vector<std::string> notes;
    // A frequency that was not searched gets this note in place of the band note; the notes
    // further down are added independently, so one frequency can have several.
    if (!f.search.searched) {
        notes.push_back("not above zero: no divider search");
    } else if (!f.in_band) {
        notes.push_back("outside the 28-30 MHz band");
    }
    if (!f.n_fits) {
        notes.push_back("N " + std::to_string(f.search.result.full_n) + " does not fit the 16-bit loop word, which " +
                        (in_image ? "holds " : "would hold ") + std::to_string(f.search.result.n));
    }
    // Compared with the search's n, the word as laid, not full_n: an N too large for the word is
    // noted above and is not by itself a mismatch here.
    if (in_image && f.search.searched && (f.r != f.search.result.r || f.n != f.search.result.n)) {
        notes.push_back("the image's words are not the search's R " + std::to_string(f.search.result.r) + ", N " +
                        std::to_string(f.search.result.n));
    }
    if (!std::isfinite(f.makes_hz)) notes.push_back("R 0 makes no frequency");
    return notes;
}

std::string SignedText(double value, int decimals) {
    if (!std::isfinite(value)) return "-";
    // An offset no radio can have (of a wanted frequency read as 1e300 from a
    // worn image) in exponent form, not as hundreds of digits.
    if (std::fabs(value) >= kLargestFixedFigure) return (value > 0 ? "+" : "") + ShortestText(value);
    std::string text = FixedText(value, decimals);
    // A small negative value can round to zero: -0.0004 at three decimals gives "-0.000", which
    // holds no other digit, loses its minus and returns as "+0.000". "-0.057" keeps its sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text[0] == '-' ? text : "+" + text;
}

std::string WantedMhzText(double mhz, int decimals) {
    return std::isfinite(mhz) && std::fabs(mhz) < kLargestFixedFigure ? FixedText(mhz, decimals) : ShortestText(mhz);
}

std::string MakesMhzText(const FrequencyFigures& f) {
    // Six decimals of a MHz stop at whole hertz: 28500002.455 Hz shows as "28.500002", and the
    // fraction is seen only in the offset texts.
    return std::isfinite(f.makes_hz) ? FixedText(f.makes_hz / 1000000.0, 6) : "-";
}
std::string OffHzText(const FrequencyFigures& f) { return SignedText(f.off_hz, 3); }
std::string OffPpmText(const FrequencyFigures& f) { return SignedText(f.off_ppm, 3); }
std::string SearchErrText(const FrequencyFigures& f) {
    return f.search.searched ? ShortestText(static_cast<double>(f.search.result.error_hz)) : "-";
}

// ---- a record's rows and figures ----------------------------------------------

std::vector<ShowLine> ShowLines(const EpromImage& image) {
    std::vector<ShowLine> lines;
    for (const ShowRow& row : ShowRows(image)) {
        // The words are looked up by the row's own half and number, not its position in the list.
        // The searches ShowRows already made are passed on, so none is run twice.
        const ChannelWords w =
            ReadChannelWords(image, row.record == ShowRecord::kMemory ? kModemHalf : kTuneupHalf, row.number);
        lines.push_back({row, FiguresOf(row.tx_mhz, row.tx_synth, static_cast<std::uint16_t>(w.r_tx), w.n_tx),
                         FiguresOf(row.rx_mhz, row.rx_synth, static_cast<std::uint16_t>(w.r_rx), w.n_rx)});
    }
    return lines;
}

}  // namespace quorvel
