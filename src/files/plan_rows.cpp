// SPDX-License-Identifier: MIT
#include "files/plan_rows.hpp"

#include "image/image_check.hpp"

namespace quorvel {
namespace {

// The trimmed text of a slot, as a table shows it.
std::string Trimmed(const std::string& text) {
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
    if (!(hz > 0.0)) return s;  // the builder gives such a frequency no search
    s.searched = true;
    s.result = SearchSynthDividers(hz);
    return s;
}

std::vector<ShowRow> ShowRows(const EpromImage& image) {
    const ChannelPlan plan = PlanFromImage(image);
    std::vector<ShowRow> rows;
    for (std::size_t half : {kModemHalf, kTuneupHalf}) {
        for (std::size_t i = 0; i < kChannelCount; ++i) {
            const bool memory = half == kModemHalf;
            const ChannelRecord& rec = memory ? plan.memory[i] : plan.tuneup[i];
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

}  // namespace quorvel
