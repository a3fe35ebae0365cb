// SPDX-License-Identifier: MIT
#include "plot/band_drawing.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "files/plan_rows.hpp"
#include "files/terminal_text.hpp"
#include "image/text_values.hpp"

namespace quorvel::plot {
namespace {

// ---- texts --------------------------------------------------------------------

// Whether bytes are UTF-8 that XML takes: no overlong form, no surrogate,
// nothing past U+10FFFF, and neither U+FFFE nor U+FFFF.
bool IsXmlUtf8(std::string_view bytes) {
    // The loop header has no step: i moves on by the length of the sequence just checked, so it
    // rests on a lead byte at each turn. Empty text passes.
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three. A stray continuation byte such as 0x80 matches none and gets 0, which
        // is refused, as is a sequence cut off by the end of the text.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        // The mask drops the length bits of the lead byte, 0x1F being left for two bytes. C3 A9
        // gives 3 here, then 3 << 6 | 0x29 = 0xE9 below.
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        // The least code that needs each length, indexed by the length. C0 80 decodes to 0, under
        // the 0x80 of two bytes, and is refused as overlong.
        constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// ---- the layout -----------------------------------------------------------------

constexpr double kLeft = 100;                // the band's 28 MHz
// 830 units for 2 MHz, so a grid line each 0.1 MHz falls every 41.5 units.
constexpr double kRight = 930;               // its 30 MHz
constexpr double kAxisY = 258;               // the band panel's frequency axis
// kRowY, kRowNames and kRowColors are all indexed by what RowOf returns; a change of order has to
// be made in all of them.
constexpr double kRowY[] = {104, 164, 224};  // memory TX, memory RX, tune-up
constexpr const char* kRowNames[] = {"memory TX", "memory RX", "tune-up"};
constexpr double kOffsetTop = 344;
constexpr double kOffsetBottom = 574;
constexpr double kLabelSize = 10;
// Levels are 11 units apart, so the top one has its baseline 31 above the row, within the 60
// between rows and the 44 of grid above the first.
constexpr int kLabelLevels = 3;  // label lines above a row before they overlap

constexpr Color kInk{0x22, 0x22, 0x22};
constexpr Color kGrey{0x77, 0x77, 0x77};
constexpr Color kGrid{0xe4, 0xe4, 0xe4};
constexpr Color kGridMajor{0xc8, 0xc8, 0xc8};
constexpr Color kCurve{0x6b, 0x7a, 0x99};
constexpr Color kOutOfBand{0xc6, 0x28, 0x28};
constexpr Color kRowColors[] = {{0x1f, 0x5f, 0xbf}, {0x2e, 0x8b, 0x57}, {0xc0, 0x66, 0x1a}};

std::size_t RowOf(const PlanMark& mark) {
    // Any kind other than the two memory ones lands in the last row.
    return mark.kind == MarkKind::kMemoryTx ? 0 : mark.kind == MarkKind::kMemoryRx ? 1 : 2;
}

// A frequency's x, held to the band (NaN, which is in no band, at its low edge).
double BandX(double mhz) {
    // NaN is caught before the clamp, whose comparisons would all fail and let it through into the
    // coordinates.
    const double clamped = std::isnan(mhz) ? kBandLowMhz : std::clamp(mhz, kBandLowMhz, kBandHighMhz);
    return kLeft + (clamped - kBandLowMhz) / (kBandHighMhz - kBandLowMhz) * (kRight - kLeft);
}

// Whether a value lies past the band's high edge (else, when out of band, below it).
bool AboveBand(double mhz) { return mhz > kBandHighMhz; }

// An open arrowhead at the band's edge, pointing out of it.
void EdgeArrow(Canvas& canvas, Point at, bool right, Color color) {
    // d mirrors the arrow: its tip lies 6 units outward from the point, its two barbs 4 units
    // inward.
    const double d = right ? 1 : -1;
    const std::array<Point, 3> arrow{Point{at.x + 6 * d, at.y}, Point{at.x - 4 * d, at.y - 6},
                                     Point{at.x - 4 * d, at.y + 6}};
    canvas.Polygon(arrow, color, false);
}

// The label's width at kLabelSize, estimated: the layout needs no font.
double LabelWidth(std::string_view text) {
    std::size_t characters = 0;
    // UTF-8 continuation bytes are not counted, so a two-byte letter is one character. "12 (RC 5)"
    // has 9 and is taken as 55.8 wide.
    for (const unsigned char c : text) characters += (c & 0xC0) != 0x80;
    return 0.62 * kLabelSize * static_cast<double>(characters);
}

std::string MarkLabel(const PlanMark& mark) {
    const std::string number = std::to_string(mark.number);
    return mark.kind == MarkKind::kTuneup ? number : number + " (RC " + PictureText(mark.rc) + ")";
}

// A step of 1, 2 or 5 times a power of ten that cuts span into at most 5 parts.
double NiceStep(double span) {
    // span has to be above 0, as its logarithm is taken. For 37 the magnitude is 10 and 37 / 10 =
    // 3.7 parts will do, so the step is 10; for 73 that makes 7.3, too many, and 20 is taken with
    // 3.65.
    const double magnitude = std::pow(10.0, std::floor(std::log10(span)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (m * magnitude) <= 5.0) return m * magnitude;
    }
    return 10 * magnitude;
}

void FrequencyGrid(Canvas& canvas, double top, double bottom) {
    for (int k = 0; k <= 20; ++k) {
        // Worked out from k rather than summed up, so the last line falls on kRight; FrequencyAxis
        // uses the same formula, which keeps its ticks under these lines.
        const double x = kLeft + k * (kRight - kLeft) / 20;
        canvas.Line({x, top}, {x, bottom}, k % 5 == 0 ? kGridMajor : kGrid, 1);
    }
}

void FrequencyAxis(Canvas& canvas, double y, bool caption) {
    canvas.Line({kLeft, y}, {kRight, y}, kInk, 1);
    for (int k = 0; k <= 20; ++k) {
        const double x = kLeft + k * (kRight - kLeft) / 20;
        canvas.Line({x, y}, {x, y + (k % 5 == 0 ? 6 : 3)}, kInk, 1);
        if (k % 5 == 0) canvas.Text({x, y + 18}, FixedText(28.0 + k * 0.1, 1), 11, Anchor::kMiddle, kInk);
    }
    if (caption) canvas.Text({kRight, y + 32}, "MHz", 11, Anchor::kEnd, kGrey);
}

// ---- the band panel -------------------------------------------------------------

void BandPanel(const BandFigures& figures, Canvas& canvas) {
    FrequencyGrid(canvas, kRowY[0] - 44, kAxisY);
    for (std::size_t row = 0; row < 3; ++row) {
        canvas.Text({kLeft - 12, kRowY[row] + 4}, kRowNames[row], 11, Anchor::kEnd, kRowColors[row], true);
        canvas.Line({kLeft, kRowY[row]}, {kRight, kRowY[row]}, kGridMajor, 1, true);
    }
    FrequencyAxis(canvas, kAxisY, true);
    // Labels left to right on the lowest line where they clear the one
    // before; the line that frees first when none does.
    std::array<std::array<double, kLabelLevels>, 3> ends;
    // Far left of any label, so the first label of a row goes on its lowest line.
    for (auto& row : ends) row.fill(-1e9);
    std::vector<std::size_t> order(figures.marks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted, not the marks, whose positions figures.largest refers to. Comparing
    // BandX instead of the raw frequency keeps NaN out of the ordering, which it would break;
    // marks at the same x stay in plan order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return BandX(figures.marks[a].figures.wanted_mhz) < BandX(figures.marks[b].figures.wanted_mhz);
    });
    for (const std::size_t i : order) {
        const PlanMark& m = figures.marks[i];
        const std::size_t row = RowOf(m);
        const Point at{BandX(m.figures.wanted_mhz), kRowY[row]};
        const std::string label = MarkLabel(m);
        const double width = LabelWidth(label);
        // Centred on the mark, but held between x 60 and 950: a label 100 wide at 28 MHz would
        // start at 50 and is moved to 60.
        const double start = std::clamp(at.x - width / 2, kLeft - 40, kRight + 20 - width);
        auto& row_ends = ends[row];
        int level = 0;
        while (level < kLabelLevels && row_ends[level] + 4 > start) ++level;
        // With ends at 300, 280 and 310 and a start of 270, no line is clear; the second is taken,
        // where the overlap is smallest.
        if (level == kLabelLevels)
            level = static_cast<int>(std::min_element(row_ends.begin(), row_ends.end()) - row_ends.begin());
        row_ends[level] = start + width;
        canvas.BeginMark(MarkTitle(m));
        if (m.figures.in_band) {
            canvas.Circle(at, 4.5, kRowColors[row], true);
        } else {
            // A NaN frequency is not above the band, so its arrow points left, at the low edge
            // where BandX puts it.
            EdgeArrow(canvas, at, AboveBand(m.figures.wanted_mhz), kOutOfBand);
        }
        // Centred on the reserved span, not on the mark: a label moved in from the edge must cover
        // the room noted in row_ends.
        canvas.Text({start + width / 2, at.y - 9 - level * 11}, label, kLabelSize, Anchor::kMiddle,
                    m.figures.in_band ? kInk : kOutOfBand);
        canvas.EndMark();
    }
}

// ---- the offset panel -----------------------------------------------------------

void OffsetPanel(const BandFigures& figures, Canvas& canvas) {
    double largest = 0;
    for (const CurvePoint& p : figures.curve) largest = std::max(largest, std::fabs(p.off_hz));
    for (const PlanMark& m : figures.marks) {
        // Marks out of band are left out of the scale, since a far one would flatten the curve;
        // y_of holds them to the panel instead.
        if (m.figures.in_band && std::isfinite(m.figures.off_hz))
            largest = std::max(largest, std::fabs(m.figures.off_hz));
    }
    // NiceStep cannot take 0, so a plan and curve without any offset get a scale of 1 Hz.
    const double step = NiceStep(largest > 0 ? largest : 1);
    // Rounded up to whole steps: 37 with a step of 10 gives 40. At least one step, or an all-zero
    // panel would divide by 0 in scale.
    const double top = std::max(step, std::ceil(largest / step) * step);
    const double middle = (kOffsetTop + kOffsetBottom) / 2;
    const double scale = (kOffsetBottom - kOffsetTop) / (2 * top);
    // y grows downwards, hence the minus. With top 40 the scale is 230 / 80 = 2.875, so +20 Hz
    // lies at 459 - 57.5 = 401.5.
    auto y_of = [&](double off) { return middle - std::clamp(off, -top, top) * scale; };

    canvas.Text({kLeft, kOffsetTop - 14}, "On-air offset (Hz): what the divider words make, less the wanted frequency",
                12, Anchor::kStart, kInk, true);
    FrequencyGrid(canvas, kOffsetTop, kOffsetBottom);
    // v is a running sum and picks up rounding errors; the half step of slack keeps the top line
    // from being lost, and the same slack below finds the zero line.
    for (double v = -top; v <= top + step / 2; v += step) {
        const double y = y_of(v);
        const bool zero = std::fabs(v) < step / 2;
        canvas.Line({kLeft, y}, {kRight, y}, zero ? kGrey : kGrid, 1);
        canvas.Text({kLeft - 8, y + 4}, zero ? std::string("0") : SignedText(v, step < 1 ? 1 : 0), 11, Anchor::kEnd,
                    kInk);
    }
    FrequencyAxis(canvas, kOffsetBottom, true);

    std::vector<Point> points;
    points.reserve(figures.curve.size());
    // Starting from 0, the range shown takes in zero, and an empty curve reads as 0 to 0.
    double low = 0, high = 0;
    for (const CurvePoint& p : figures.curve) {
        points.push_back({BandX(p.mhz), y_of(p.off_hz)});
        low = std::min(low, p.off_hz);
        high = std::max(high, p.off_hz);
    }
    canvas.BeginMark("The synthesizer's offset every 1 kHz from 28.000 to 30.000 MHz (" +
                     std::to_string(figures.curve.size()) + " points): " + SignedText(low, 3) + " to " +
                     SignedText(high, 3) + " Hz");
    canvas.Polyline(points, kCurve, 1);
    canvas.EndMark();
    canvas.Text({kRight, kOffsetTop - 14}, "every 1 kHz: " + SignedText(low, 3) + " to " + SignedText(high, 3) + " Hz",
                11, Anchor::kEnd, kGrey);

    // The plan's frequencies on the curve; the same words at the same
    // frequency are one mark, whose title names them all.
    std::vector<bool> drawn(figures.marks.size());
    for (std::size_t i = 0; i < figures.marks.size(); ++i) {
        if (drawn[i]) continue;
        const PlanMark& m = figures.marks[i];
        std::string title;
        for (std::size_t j = i; j < figures.marks.size(); ++j) {
            const PlanMark& o = figures.marks[j];
            // j == i is in its own group without a test. NaN never equals itself, so two NaN
            // frequencies need the extra check to be joined.
            const bool same = j == i || (!drawn[j] && o.figures.r == m.figures.r && o.figures.n == m.figures.n &&
                                         (o.figures.wanted_mhz == m.figures.wanted_mhz ||
                                          (std::isnan(o.figures.wanted_mhz) && std::isnan(m.figures.wanted_mhz))));
            if (!same) continue;
            // Marks taken into this group are skipped when the outer loop reaches them.
            drawn[j] = true;
            title += (title.empty() ? "" : "\n\n") + MarkTitle(o);
        }
        const bool known = std::isfinite(m.figures.off_hz);
        // An offset that is not finite has no height, so the mark sits on the zero line, drawn
        // there as an unfilled circle if in band.
        const Point at{BandX(m.figures.wanted_mhz), known ? y_of(m.figures.off_hz) : middle};
        const bool beyond = known && std::fabs(m.figures.off_hz) > top;
        canvas.BeginMark(title);
        if (!m.figures.in_band) {
            EdgeArrow(canvas, at, AboveBand(m.figures.wanted_mhz), kOutOfBand);
        } else if (!known || beyond) {
            canvas.Circle(at, 4, kOutOfBand, false);
        } else {
            // A joined mark has the colour of its first member in plan order.
            canvas.Circle(at, 4, kRowColors[RowOf(m)], true);
        }
        canvas.EndMark();
    }
    // Drawn last and through the same BandX and y_of, so the ring centres on its mark even when
    // that is held at an edge.
    if (figures.largest) {
        const PlanMark& m = figures.marks[*figures.largest];
        canvas.Ring({BandX(m.figures.wanted_mhz), y_of(m.figures.off_hz)}, 8, kOutOfBand);
    }
}

}  // namespace

std::string PictureText(std::string_view bytes) {
    // The choice is made for the whole text: one bad sequence and all of it is read as Latin-1. A
    // lone E9 and the pair C3 A9 both come out as é. Controls are escaped afterwards, on UTF-8 in
    // either case.
    return EscapeControls(IsXmlUtf8(bytes) ? std::string(bytes) : Latin1AsUtf8(bytes));
}

std::string MarkTitle(const PlanMark& m) {
    std::string title = MarkName(m);
    if (m.kind != MarkKind::kTuneup) title += ", RC " + PictureText(m.rc);
    // The number is followed by the plan's own text in quotes, which shows what was written where
    // the two differ.
    title += "\nwanted " + WantedMhzText(m.figures.wanted_mhz, 6) + " MHz (\"" + PictureText(m.text) + "\")";
    title += "\nmakes " +
             (std::isfinite(m.figures.makes_hz) ? FixedText(m.figures.makes_hz / 1000000.0, 6) + " MHz" : "nothing") +
             " (R " + std::to_string(m.figures.r) + ", N " + std::to_string(m.figures.n) + ")";
    title += "\noff " + SignedText(m.figures.off_hz, 3) + " Hz, " + SignedText(m.figures.off_ppm, 3) + " ppm";
    // The mark's place in the picture is not its frequency here, so the title says which edge it
    // was moved to; NaN counts as the 28 MHz one.
    if (!m.figures.in_band) {
        title +=
            std::string("\nout of band: drawn at the ") + (AboveBand(m.figures.wanted_mhz) ? "30" : "28") + " MHz edge";
    }
    return title;
}

void DrawBandPlot(const BandFigures& figures, Canvas& canvas) {
    // The white ground goes first, as it would cover whatever was drawn before it.
    canvas.Rect(0, 0, kPlotWidth, kPlotHeight, {0xff, 0xff, 0xff});
    canvas.Text({24, 32}, "Channel plan across the 28-30 MHz band", 17, Anchor::kStart, kInk, true);
    BandPanel(figures, canvas);
    OffsetPanel(figures, canvas);
    std::string largest = "No frequency of the plan has an offset: no divider words make one.";
    // Without a largest offset the sentence above stands; the index is read only when there is
    // one.
    if (figures.largest) {
        const PlanMark& m = figures.marks[*figures.largest];
        largest = "Largest offset of the plan: " + MarkName(m) + " at " + WantedMhzText(m.figures.wanted_mhz, 3) +
                  " MHz, " + SignedText(m.figures.off_hz, 3) + " Hz (" + SignedText(m.figures.off_ppm, 3) + " ppm)" +
                  (m.figures.in_band ? "" : ", out of band");
    }
    canvas.Text({24, kPlotHeight - 22}, largest, 13, Anchor::kStart, kInk, true);
}

}  // namespace quorvel::plot
