// SPDX-License-Identifier: MIT
// What verify and show find in an image, apart from how they print it.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "files/plan_rows.hpp"
#include "image/divider_search.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

using Json = nlohmann::ordered_json;

std::string HexOffset(std::size_t offset);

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

// The figures as JSON (format 2): wanted_mhz, r, n, makes_mhz, off_hz,
// off_ppm, target_hz, search_r, search_n, search_err_hz, in_band, n_fits,
// notes.
Json FrequencyJson(const FrequencyFigures& f, bool in_image);

// Texts of the figures for tables: "-" where a figure is unknown.
std::string MakesMhzText(const FrequencyFigures& f);  // six decimals
std::string OffHzText(const FrequencyFigures& f);     // signed, three decimals
std::string OffPpmText(const FrequencyFigures& f);    // signed, three decimals
std::string SearchErrText(const FrequencyFigures& f);

// ---- show --------------------------------------------------------------------

// One record of show: its texts and values, and the figures of the TX and
// RX words its ChannelBlock carries.
struct ShowLine {
    ShowRow row;
    FrequencyFigures tx, rx;
};
std::vector<ShowLine> ShowLines(const EpromImage& image);

// show --format csv: a header row, then one row per record beginning
// record,number,tx_mhz,rx_mhz,rc (a plan that build reads back), then the
// figures of TX and RX.
std::string ShowCsvText(const std::vector<ShowLine>& lines);

// show's table: a row per frequency (TX and RX of each record).
std::string ShowTableText(const std::vector<ShowLine>& lines);

// show --format json's records.
Json ShowRecordsJson(const std::vector<ShowLine>& lines);

// One thing verify found.
struct Finding {
    std::string text;  // one line for people
    Json json;         // the same for scripts
};

// The code images a configuration file names, as a load leaves them: each
// file's bytes at the start of its code area, the rest of the area 0xFF.
struct ConfiguredCode {
    EpromImage loaded{};  // only its code areas are compared
    std::string modem;    // the files, as the configuration names them
    std::string tuneup;
};

// Everything in which image (read as `read` tells) is not what the builder
// makes from the plan it carries, and each code area that is blank (all
// 0xFF: no code image was loaded). With code, also each code area that does
// not hold its configured code image. Without with_json each finding's json
// is left null.
std::vector<Finding> VerifyFindings(const EpromImage& image, const IoResult& read, bool with_json = true,
                                    const ConfiguredCode* code = nullptr);

}  // namespace quorvel::cli
