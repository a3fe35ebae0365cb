// SPDX-License-Identifier: MIT
#include "plot/band_figures.hpp"

#include <cmath>

#include "files/plan_rows.hpp"
#include "image/range_check.hpp"
#include "image/synth_frequency.hpp"

namespace quorvel::plot {
namespace {

// The figures of the words r and n for wanted_mhz, converted as the builder
// converts: MHz times 1,000,000.
void SetFigures(PlanMark& mark, double wanted_mhz, std::uint16_t r, std::uint16_t n) {
    mark.wanted_mhz = wanted_mhz;
    mark.r = r;
    mark.n = n;
    mark.makes_hz = SynthOutputHz(r, n);
    const double wanted_hz = wanted_mhz * 1000000.0;
    if (std::isfinite(mark.makes_hz) && wanted_hz > 0.0 && std::isfinite(wanted_hz)) {
        mark.off_hz = mark.makes_hz - wanted_hz;
        mark.off_ppm = mark.off_hz / wanted_hz * 1000000.0;
    }
    mark.in_band = FrequencyInRange(wanted_mhz);
}

}  // namespace

std::string MarkName(const PlanMark& mark) {
    const std::string number = std::to_string(mark.number);
    switch (mark.kind) {
        case MarkKind::kMemoryTx: return "memory " + number + " TX";
        case MarkKind::kMemoryRx: return "memory " + number + " RX";
        case MarkKind::kTuneup: return "tune-up " + number;
    }
    return number;
}

std::vector<PlanMark> PlanMarks(const EpromImage& image) {
    std::vector<PlanMark> marks;
    for (const ShowRow& row : ShowRows(image)) {
        const bool memory = row.record == ShowRecord::kMemory;
        const ChannelWords w = ReadChannelWords(image, memory ? kModemHalf : kTuneupHalf, row.number);
        PlanMark tx;
        tx.kind = memory ? MarkKind::kMemoryTx : MarkKind::kTuneup;
        tx.number = row.number;
        tx.text = row.tx;
        tx.rc = row.rc;
        SetFigures(tx, row.tx_mhz, static_cast<std::uint16_t>(w.r_tx), w.n_tx);
        marks.push_back(tx);
        // A tune-up is one frequency: its RX slot repeats the TX slot.
        if (!memory) continue;
        PlanMark rx = tx;
        rx.kind = MarkKind::kMemoryRx;
        rx.text = row.rx;
        SetFigures(rx, row.rx_mhz, static_cast<std::uint16_t>(w.r_rx), w.n_rx);
        marks.push_back(rx);
    }
    return marks;
}

std::optional<std::size_t> LargestOffset(const std::vector<PlanMark>& marks) {
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!std::isfinite(marks[i].off_hz)) continue;
        if (!largest || std::fabs(marks[i].off_hz) > std::fabs(marks[*largest].off_hz)) largest = i;
    }
    return largest;
}

std::vector<CurvePoint> BandOffsetCurve() {
    std::vector<CurvePoint> curve;
    curve.reserve(kCurvePoints);
    for (std::size_t i = 0; i < kCurvePoints; ++i) {
        // The quotient of two exact integers rounds once: the double nearest
        // to 28.001 and so on, as the text "28.001" reads.
        const double mhz = static_cast<double>(28000000 + 1000 * static_cast<std::int64_t>(i)) / 1000000.0;
        const Synth s = SynthFor(mhz);
        PlanMark m;
        SetFigures(m, mhz, static_cast<std::uint16_t>(s.result.r), s.result.n);
        curve.push_back({mhz, m.off_hz});
    }
    return curve;
}

BandFigures FiguresOfImage(const EpromImage& image) {
    BandFigures f;
    f.marks = PlanMarks(image);
    f.curve = BandOffsetCurve();
    f.largest = LargestOffset(f.marks);
    return f;
}

}  // namespace quorvel::plot
