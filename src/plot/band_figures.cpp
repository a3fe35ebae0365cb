// SPDX-License-Identifier: MIT
#include "plot/band_figures.hpp"

#include <cmath>

namespace quorvel::plot {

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
    for (const ShowLine& line : ShowLines(image)) {
        const ShowRow& row = line.row;
        const bool memory = row.record == ShowRecord::kMemory;
        marks.push_back({memory ? MarkKind::kMemoryTx : MarkKind::kTuneup, row.number, row.tx, row.rc, line.tx});
        // A tune-up is one frequency: its RX slot repeats the TX slot.
        if (memory) marks.push_back({MarkKind::kMemoryRx, row.number, row.rx, row.rc, line.rx});
    }
    return marks;
}

std::optional<std::size_t> LargestOffset(const std::vector<PlanMark>& marks) {
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!std::isfinite(marks[i].figures.off_hz)) continue;
        if (!largest || std::fabs(marks[i].figures.off_hz) > std::fabs(marks[*largest].figures.off_hz)) largest = i;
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
        curve.push_back({mhz, BuilderFigures(mhz).off_hz});
    }
    return curve;
}

BandFigures FiguresOfImage(const EpromImage& image) {
    BandFigures f;
    f.marks = PlanMarks(image);
    // The curve is the same for every image: worked out once a process.
    static const std::vector<CurvePoint> curve = BandOffsetCurve();
    f.curve = curve;
    f.largest = LargestOffset(f.marks);
    return f;
}

}  // namespace quorvel::plot
