// SPDX-License-Identifier: MIT
// The canvas as SVG text, written here byte by byte: numbers with two
// decimals at most, from std::to_chars (never the locale, never printf's %g),
// so that the same picture is the same bytes on every system.
#pragma once

#include <string>

#include "plot/canvas.hpp"

namespace quorvel::plot {

// A coordinate's text: rounded to two decimals, without trailing zeros, "0"
// for anything that rounds to zero (never "-0").
std::string SvgNumber(double value);

// text with &, <, >, " and ' as XML's entities. text must be UTF-8 without
// control characters other than line ends (the picture's own text is).
std::string XmlEscaped(std::string_view text);

class SvgCanvas : public Canvas {
public:
    // prolog: a standalone document's XML declaration before the <svg>.
    SvgCanvas(double width, double height, std::string_view label, bool prolog);
    void Rect(double x, double y, double width, double height, Color fill) override;
    void Line(Point from, Point to, Color color, double width, bool dashed) override;
    void Polyline(std::span<const Point> points, Color color, double width) override;
    void Polygon(std::span<const Point> points, Color color, bool filled) override;
    void Circle(Point centre, double radius, Color color, bool filled) override;
    void Ring(Point centre, double radius, Color color) override;
    void Text(Point at, std::string_view text, double size, Anchor anchor, Color color, bool bold) override;
    void BeginMark(std::string_view title) override;
    void EndMark() override;
    // The document, closed.
    std::string Finish();

private:
    std::string out_;
};

}  // namespace quorvel::plot
