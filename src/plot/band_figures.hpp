// SPDX-License-Identifier: MIT
// What the band plot shows, apart from how it is drawn: each frequency of the
// plan an image carries, with what its divider words make, and the offset the
// synthesizer makes across the band when the builder lays its words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/plan_rows.hpp"
#include "image/layout.hpp"

namespace quorvel::plot {

inline constexpr double kBandLowMhz = 28.0;
inline constexpr double kBandHighMhz = 30.0;
// The curve's points: every 1 kHz from 28.000 to 30.000 MHz.
inline constexpr std::size_t kCurvePoints = 2001;

// Which frequency of the plan a mark stands for.
enum class MarkKind { kMemoryTx, kMemoryRx, kTuneup };

// One frequency of the plan with the figures of the words the image holds
// for it (as show gives them).
struct PlanMark {
    MarkKind kind = MarkKind::kMemoryTx;
    std::size_t number = 0;  // the record, 0..7
    std::string text;        // the slot's text, trimmed, as the image holds it
    std::string rc;          // memories: the RC slot's text, trimmed; empty for tune-ups
    FrequencyFigures figures;
};

// "memory 3 TX", "memory 3 RX", "tune-up 7".
std::string MarkName(const PlanMark& mark);

// The plan's frequencies: each memory's TX and RX, then each tune-up's.
std::vector<PlanMark> PlanMarks(const EpromImage& image);

// The mark whose offset is largest in size (the first of equals); none when
// no mark has a figure.
std::optional<std::size_t> LargestOffset(const std::vector<PlanMark>& marks);

// One point of the synthesizer's offset across the band.
struct CurvePoint {
    double mhz;     // the value a typed "28.001" reads as
    double off_hz;  // what the builder's words make, less the frequency
};
// kCurvePoints points from 28.000 to 30.000 MHz: each frequency's divider
// search, the words the builder lays from it, the exact output frequency.
std::vector<CurvePoint> BandOffsetCurve();

// Everything one picture shows.
struct BandFigures {
    std::vector<PlanMark> marks;
    std::vector<CurvePoint> curve;
    std::optional<std::size_t> largest;  // into marks
};
BandFigures FiguresOfImage(const EpromImage& image);

}  // namespace quorvel::plot
