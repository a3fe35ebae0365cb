// SPDX-License-Identifier: MIT
// The few drawing calls the band plot is made of, so that one function lays
// out the picture and each output (SVG text, a cairo surface) paints it.
// Coordinates are pixels from the top left; text is UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel::plot {

struct Color {
    std::uint8_t r, g, b;
};

struct Point {
    double x, y;
};

enum class Anchor { kStart, kMiddle, kEnd };

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void Rect(double x, double y, double width, double height, Color fill) = 0;
    virtual void Line(Point from, Point to, Color color, double width, bool dashed = false) = 0;
    virtual void Polyline(std::span<const Point> points, Color color, double width) = 0;
    // A closed shape: filled, or only its outline (an open mark).
    virtual void Polygon(std::span<const Point> points, Color color, bool filled) = 0;
    virtual void Circle(Point centre, double radius, Color color, bool filled) = 0;
    // A circle's outline alone, over what is drawn already.
    virtual void Ring(Point centre, double radius, Color color) = 0;
    // text's baseline at y; x is its start, middle or end.
    virtual void Text(Point at, std::string_view text, double size, Anchor anchor, Color color, bool bold = false) = 0;
    // What is drawn between BeginMark and EndMark is one mark, whose title a
    // viewer may show on hover (the SVG's <title>; a PNG has none).
    virtual void BeginMark(std::string_view title) = 0;
    virtual void EndMark() = 0;
};

}  // namespace quorvel::plot
