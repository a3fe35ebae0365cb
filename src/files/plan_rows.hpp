// SPDX-License-Identifier: MIT
// The plan an image carries, a row per record, with each frequency's
// dividers: what show prints and what a CSV plan is written from.
#pragma once

#include <cstdint>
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

}  // namespace quorvel
