// SPDX-License-Identifier: MIT
#include "image/image_builder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "image/modulation_tables.hpp"
#include "image/synth_sequence.hpp"
#include "image/text_values.hpp"
#include "quorvel/build_config.hpp"

namespace quorvel {
namespace {

void WriteSlot(TableBlockBytes block, std::size_t offset, const std::string& text) {
    const std::size_t length = std::min(text.size(), kSlotMaxLength);
    std::memcpy(block.data() + offset, text.data(), length);
    block[offset + length] = 0;  // the bytes after the NUL keep their 0xFF
}

// Builds the TableBlock of one array of the plan (the memory channels or the
// tune-up records): ChannelBlocks, texts, notice and tables. rc codes are taken
// through RcCodeByte when with_rc_codes, else the code byte is 0.
void BuildTableBlock(TableBlockBytes block, const std::array<ChannelRecord, kChannelCount>& records, bool with_rc_codes,
                     std::string_view notice, DividerMemo* memo) {
    std::fill(block.begin(), block.end(), std::uint8_t{0xFF});
    SynthSequence seq{};
    for (std::size_t n = 0; n < kChannelCount; ++n) {
        const ChannelRecord& rec = records[n];
        const std::uint8_t code = with_rc_codes ? RcCodeByte(rec.rc) : 0;
        BuildSynthSequence(rec.tx, rec.rx, code, seq, memo);  // cannot fail: R is 0 or 2049..3414
        CopyChannelBlock(n, block, seq);
        const std::size_t text = kTextAreaOffset + kChannelTextSize * n;
        const std::string tx_text = FrequencyText(rec.tx);
        WriteSlot(block, text + kTxSlot, tx_text);
        // The same bits give the same text (a tune-up record always repeats TX).
        const bool same = std::bit_cast<std::uint64_t>(rec.rx) == std::bit_cast<std::uint64_t>(rec.tx);
        WriteSlot(block, text + kRxSlot, same ? tx_text : FrequencyText(rec.rx));
        WriteSlot(block, text + kRcSlot, RcCodeText(rec.rc));
    }
    const std::size_t notice_length = std::min(notice.size(), kNoticeMaxLength);
    std::memcpy(block.data() + kNoticeOffset, notice.data(), notice_length);
    block[kNoticeOffset + notice_length] = 0;

    BuildModulationTables(block);  // copies of tables made at compile time
    BuildSineTable(block);
}

}  // namespace

std::string_view DefaultNotice() { return build_config::kNoticeText; }

void BuildImage(EpromImage& image, const ChannelPlan& plan, std::string_view notice) {
    DividerMemo memo;  // tune-up frequencies often repeat the channels'
    BuildImage(image, plan, notice, memo);
}

void BuildImage(EpromImage& image, const ChannelPlan& plan, std::string_view notice, DividerMemo& memo) {
    // Each block is made in its place: none is made aside and copied.
    BuildTableBlock(TableBlockBytes(image.data() + kModemHalf + kTableBlockOffset, kTableBlockSize), plan.memory, true,
                    notice, &memo);
    // Tune-up records carry the code byte 0, whatever their rc holds.
    BuildTableBlock(TableBlockBytes(image.data() + kTuneupHalf + kTableBlockOffset, kTableBlockSize), plan.tuneup,
                    false, notice, &memo);
}

}  // namespace quorvel
