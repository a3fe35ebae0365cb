// SPDX-License-Identifier: MIT
// What verify and show find in an image, apart from how they print it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "image/divider_search.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

using Json = nlohmann::ordered_json;

std::string HexOffset(std::size_t offset);
// The text of a slot of the image.
std::string SlotOf(const EpromImage& image, std::size_t half, std::size_t record, std::size_t slot);

// One thing verify found.
struct Finding {
    std::string text;  // one line for people
    Json json;         // the same for scripts
};

// Everything in which image (read as `read` tells) is not what the builder
// makes from the plan it carries. Without with_json each finding's json is
// left null.
std::vector<Finding> VerifyFindings(const EpromImage& image, const IoResult& read, bool with_json = true);

// A frequency's dividers as the builder would search them.
struct Synth {
    bool searched = false;  // false for a frequency not above zero
    DividerResult result;
    double actual_mhz = 0.0;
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

}  // namespace quorvel::cli
