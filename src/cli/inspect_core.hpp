// SPDX-License-Identifier: MIT
// verify's findings in an image, and show's figures (files/plan_rows.hpp
// computes them) as its CSV, its table and its JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "files/plan_rows.hpp"
#include "image/divider_search.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

using Json = nlohmann::ordered_json;

// An offset into an image as messages write it ("0x2A00"), and a range of
// them ("0x2A00..0x2A3F", both ends included).
std::string HexOffset(std::size_t offset);
std::string HexRange(std::size_t first, std::size_t last);

// ---- a frequency's figures (FrequencyFigures: files/plan_rows.hpp) ---------

// The figures as JSON (format 2): wanted_mhz, r, n, makes_mhz, off_hz,
// off_ppm, target_hz, search_r, search_n, search_err_hz, in_band, n_fits,
// notes.
Json FrequencyJson(const FrequencyFigures& f, bool in_image);

// ---- show --------------------------------------------------------------------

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
