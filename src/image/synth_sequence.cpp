// SPDX-License-Identifier: MIT
#include "image/synth_sequence.hpp"

#include <iterator>

#include "image/divider_search.hpp"

namespace quorvel {
namespace {

// The second half of every ChannelBlock row: a fixed table that the modem's
// firmware expects beside each sequence row.
constexpr std::uint8_t kConstantRows[kSequenceRows * kSequenceColumns] = {
    0x12, 0x13, 0x12, 0x13, 0x16, 0x17, 0x16, 0x17, 0x1A, 0x1B, 0x1A, 0x1B, 0x1E, 0x1F, 0x1E, 0x1F, 0x18, 0x19, 0x1A,
    0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x13, 0x12, 0x12, 0x13, 0x17, 0x16,
    0x16, 0x17, 0x1B, 0x1A, 0x1A, 0x1B, 0x1F, 0x1E, 0x1E, 0x1F, 0x1C, 0x1D, 0x1E, 0x1F, 0x18, 0x19, 0x1A, 0x1B, 0x18,
    0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x10, 0x11, 0x10, 0x11, 0x14, 0x15, 0x14, 0x15, 0x18, 0x19, 0x18, 0x19,
    0x1C, 0x1D, 0x1C, 0x1D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
    0x17, 0x10, 0x11, 0x11, 0x10, 0x14, 0x15, 0x15, 0x14, 0x18, 0x19, 0x19, 0x18, 0x1C, 0x1D, 0x1D, 0x1C, 0x10, 0x11,
    0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x14, 0x15, 0x16, 0x17, 0x10, 0x11, 0x12, 0x13,
};

// The 8-bit codes of RC codes 1..35, in order.
constexpr std::uint8_t kRcCodeTable[35] = {
    9,   15,  18,  30,  27,  33,  43,  51,  36,  54,  68,  71,  78,  123, 95,  106, 65,  101,
    114, 142, 187, 249, 180, 222, 243, 149, 235, 178, 197, 177, 141, 159, 175, 225, 156,
};

// Sequence position p is the byte at row p mod 8, column p div 8.
constexpr std::size_t MatrixIndex(std::size_t position) {
    return kSequenceColumns * (position % kSequenceRows) + position / kSequenceRows;
}

// The template every build starts from: position p holds (p + 1) div 8.
constexpr SynthSequence MakeTemplate() {
    SynthSequence t{};
    for (std::size_t p = 0; p < t.size(); ++p) t[MatrixIndex(p)] = static_cast<std::uint8_t>((p + 1) / 8);
    return t;
}
constexpr SynthSequence kTemplate = MakeTemplate();
static_assert(kTemplate[15] == 0x0F && kTemplate[16 * 7] == 0x01 && kTemplate[127] == 0x10);

constexpr std::uint8_t kBitMark = 0x80;      // the placed bit is 1
constexpr std::uint8_t kDataMark = 0x20;     // carries a bit of a word
constexpr std::uint8_t kControlMark = 0x40;  // carries a control or reference bit
constexpr std::uint8_t kControlByte = 0x88;
constexpr std::size_t kControlPosition = 4;
constexpr std::size_t kReferencePosition = 16;
constexpr std::size_t kTxLoopPosition = 56;
constexpr std::size_t kRxLoopPosition = 72;
constexpr std::size_t kLatchMarkPosition = 88;
constexpr std::size_t kRcCodePosition = 96;

// The template with every mark in place (0x20 and 0x40 where a word's bits
// go, the latch mark) and the constant control byte: a build adds only the 1
// bits of its words.
constexpr SynthSequence MakeMarkedTemplate() {
    SynthSequence t = MakeTemplate();
    auto mark = [&t](std::size_t first, std::size_t width, std::uint8_t marks) {
        for (std::size_t i = 0; i < width; ++i) t[MatrixIndex(first + i)] |= marks;
    };
    mark(kControlPosition, 8, kDataMark | kControlMark);
    mark(kReferencePosition, 32, kDataMark | kControlMark);
    mark(kTxLoopPosition, 16, kDataMark);
    mark(kRxLoopPosition, 16, kDataMark);
    t[MatrixIndex(kLatchMarkPosition)] |= kControlMark;
    for (std::size_t i = 0; i < 8; ++i) {
        if ((kControlByte >> (7 - i)) & 1u) t[MatrixIndex(kControlPosition + i)] |= kBitMark;
    }
    return t;
}
constexpr SynthSequence kMarkedTemplate = MakeMarkedTemplate();

// Sets 0x80 in the byte of each 1 bit among the low kWidth bits of value,
// most significant first, from position kFirst on.
template <std::size_t kFirst, std::size_t kWidth>
inline void PlaceBits(SynthSequence& seq, std::uint32_t value) {
    for (std::size_t i = 0; i < kWidth; ++i) {
        seq[MatrixIndex(kFirst + i)] |= static_cast<std::uint8_t>(((value >> (kWidth - 1 - i)) & 1u) << 7);
    }
}

struct Dividers {
    std::uint32_t r = 0;
    std::uint16_t n = 0;
};

Dividers DividersFor(double mhz, DividerMemo* memo) {
    if (memo) {
        for (std::size_t i = 0; i < memo->count; ++i) {
            // Equal values only (never NaN, and 0.0 and -0.0 give the same result).
            if (memo->entries[i].mhz == mhz) return {memo->entries[i].r, memo->entries[i].n};
        }
    }
    const double hz = mhz * static_cast<double>(1000000.0f);
    Dividers d;
    if (hz > 0.0) FindSynthDividers(hz, &d.r, &d.n);  // false for NaN too
    if (memo && memo->count < std::size(memo->entries)) memo->entries[memo->count++] = {mhz, d.r, d.n};
    return d;
}

}  // namespace

std::int16_t RcCodeCount() { return static_cast<std::int16_t>(sizeof kRcCodeTable); }

std::uint8_t RcCodeByte(std::int16_t rc) {
    const int k = rc - 1;
    return (k >= 0 && k < RcCodeCount()) ? kRcCodeTable[k] : 0;
}

std::int32_t BuildSynthSequence(double tx_mhz, double rx_mhz, std::uint8_t rc_code_byte, SynthSequence& seq,
                                DividerMemo* memo) {
    const Dividers tx = DividersFor(tx_mhz, memo);
    const Dividers rx = rx_mhz == tx_mhz ? tx : DividersFor(rx_mhz, memo);  // a tune-up record always repeats TX
    if (tx.r > 0x3FFF || rx.r > 0x0FFF) return -1;
    const std::uint32_t reference = 0x50004000u | tx.r | (rx.r << 16);

    seq = kMarkedTemplate;
    PlaceBits<kReferencePosition, 32>(seq, reference);
    PlaceBits<kTxLoopPosition, 16>(seq, tx.n);
    PlaceBits<kRxLoopPosition, 16>(seq, rx.n);
    PlaceBits<kRcCodePosition, 8>(seq, rc_code_byte);
    return 0;
}

void CopyChannelBlock(std::size_t index, TableBlockBytes block, const SynthSequence& seq) {
    const std::size_t base = kChannelBlocksOffset + kChannelBlockSize * index;
    constexpr std::size_t kRowSize = kChannelBlockSize / kSequenceRows;  // 32
    for (std::size_t r = 0; r < kSequenceRows; ++r) {
        for (std::size_t c = 0; c < kSequenceColumns; ++c) {
            block[base + kRowSize * r + c] = seq[kSequenceColumns * r + c];
            block[base + kRowSize * r + kSequenceColumns + c] = kConstantRows[kSequenceColumns * r + c];
        }
    }
}

}  // namespace quorvel
