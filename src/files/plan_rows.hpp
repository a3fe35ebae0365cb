// SPDX-License-Identifier: MIT
// The plan an image carries, a row per record, with each frequency's
// dividers and what the image's words make of it: what show prints, what a
// CSV plan is written from and what the production sheet lists.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "image/divider_search.hpp"
#include "image/layout.hpp"

namespace quorvel {

// The text of a slot of the image.
std::string SlotOf(const EpromImage& image, std::size_t half, std::size_t record, std::size_t slot);

// A frequency's dividers as the builder would search them.
struct Synth {
    bool searched = false;  // false for a frequency not above zero
    DividerResult result;
};
Synth SynthFor(double mhz);

// Which half a row of show comes from.
enum class ShowRecord { kMemory, kTuneup };
// "memory" or "tuneup", as the CSV and JSON of show name it.
std::string ShowRecordName(ShowRecord record);

// One row of show.
struct ShowRow {
    ShowRecord record;
    std::size_t number;
    std::string tx, rx, rc;  // the slot texts, trimmed
    Synth tx_synth, rx_synth;
    double tx_mhz = 0.0, rx_mhz = 0.0;  // the values the texts read as
    std::int16_t rc_value = 0;
};
std::vector<ShowRow> ShowRows(const EpromImage& image);

// ---- a frequency's figures ---------------------------------------------------

// What one frequency's divider words make, beside the frequency the plan
// wants and the divider search's own figures. The search's error is against
// its single-precision target (often 0 while the radio is hertz off); the
// off figures are the radio's real error.
struct FrequencyFigures {
    double wanted_mhz = 0.0;
    Synth search;         // the search for wanted_mhz, as the builder runs it
    std::uint16_t r = 0;  // the words: the image's (show, verify), or as the builder lays them (dividers)
    std::uint16_t n = 0;
    double makes_hz = std::numeric_limits<double>::quiet_NaN();  // SynthOutputHz(r, n): NaN for R = 0
    double off_hz = std::numeric_limits<double>::quiet_NaN();    // makes - wanted: NaN unless both are known
    double off_ppm = std::numeric_limits<double>::quiet_NaN();   // off_hz per million of wanted
    bool in_band = false;                                        // 28 <= wanted <= 30 MHz
    bool n_fits = true;  // the search's N fits the 16-bit loop word (true without a search)
};

// The figures of the words r and n for wanted_mhz, whose search is given.
FrequencyFigures FiguresOf(double wanted_mhz, const Synth& search, std::uint16_t r, std::uint16_t n);
// The figures of the words the builder lays for wanted_mhz: the search's R
// and the low 16 bits of its N (0 and 0 without a search).
FrequencyFigures BuilderFigures(double wanted_mhz);

// The figures' notes, for people: outside the band, N beyond the loop word,
// no search, words other than the search's. in_image: the words are read
// from an image (else: as the builder would lay them).
std::vector<std::string> FrequencyNotes(const FrequencyFigures& f, bool in_image);

// Figures from 1e12 up are written as ShortestText writes them ("1e+300"):
// only a worn or hostile image gives them, and in fixed form they would run
// to hundreds of digits.
inline constexpr double kLargestFixedFigure = 1e12;

// A signed figure for tables: "+2.455", "-0.057", never "-0.000"; "-" when
// it is not finite.
std::string SignedText(double value, int decimals);

// A wanted frequency with decimals places ("28.500000"), or as ShortestText
// writes it when it is not finite or from kLargestFixedFigure up.
std::string WantedMhzText(double mhz, int decimals);

// Texts of the figures for tables: "-" where a figure is unknown.
std::string MakesMhzText(const FrequencyFigures& f);  // six decimals
std::string OffHzText(const FrequencyFigures& f);     // signed, three decimals
std::string OffPpmText(const FrequencyFigures& f);    // signed, three decimals
std::string SearchErrText(const FrequencyFigures& f);

// ---- a record's rows and figures ----------------------------------------------

// One record of show: its texts and values, and the figures of the TX and
// RX words its ChannelBlock carries.
struct ShowLine {
    ShowRow row;
    FrequencyFigures tx, rx;
};
std::vector<ShowLine> ShowLines(const EpromImage& image);

}  // namespace quorvel
