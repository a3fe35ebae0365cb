// SPDX-License-Identifier: MIT
#include "plot/svg_canvas.hpp"

#include <charconv>
#include <cmath>

namespace quorvel::plot {
namespace {

std::string ColorText(Color c) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t v : {c.r, c.g, c.b}) {
        text += kDigits[v >> 4];
        text += kDigits[v & 15];
    }
    return text;
}

std::string Points(std::span<const Point> points) {
    std::string text;
    for (const Point& p : points) {
        if (!text.empty()) text += ' ';
        text += SvgNumber(p.x) + ',' + SvgNumber(p.y);
    }
    return text;
}

}  // namespace

std::string SvgNumber(double value) {
    if (!std::isfinite(value)) return "0";  // the layout gives none; a broken picture, not a broken document
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2).ptr;
    std::string text(buf, end);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

std::string XmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

SvgCanvas::SvgCanvas(double width, double height, std::string_view label, bool prolog) {
    if (prolog) out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string w = SvgNumber(width), h = SvgNumber(height);
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
            ' ' + h + "\" role=\"img\" aria-label=\"" + XmlEscaped(label) +
            "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
}

void SvgCanvas::Rect(double x, double y, double width, double height, Color fill) {
    out_ += "<rect x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y) + "\" width=\"" + SvgNumber(width) + "\" height=\"" +
            SvgNumber(height) + "\" fill=\"" + ColorText(fill) + "\"/>\n";
}

void SvgCanvas::Line(Point from, Point to, Color color, double width, bool dashed) {
    out_ += "<line x1=\"" + SvgNumber(from.x) + "\" y1=\"" + SvgNumber(from.y) + "\" x2=\"" + SvgNumber(to.x) +
            "\" y2=\"" + SvgNumber(to.y) + "\" stroke=\"" + ColorText(color) + "\" stroke-width=\"" + SvgNumber(width) +
            (dashed ? "\" stroke-dasharray=\"4 3" : "") + "\"/>\n";
}

void SvgCanvas::Polyline(std::span<const Point> points, Color color, double width) {
    out_ += "<polyline points=\"" + Points(points) + "\" fill=\"none\" stroke=\"" + ColorText(color) +
            "\" stroke-width=\"" + SvgNumber(width) + "\" stroke-linejoin=\"round\"/>\n";
}

void SvgCanvas::Polygon(std::span<const Point> points, Color color, bool filled) {
    const std::string c = ColorText(color);
    out_ += "<polygon points=\"" + Points(points) +
            (filled ? "\" fill=\"" + c : "\" fill=\"#ffffff\" stroke=\"" + c + "\" stroke-width=\"1.5") + "\"/>\n";
}

void SvgCanvas::Circle(Point centre, double radius, Color color, bool filled) {
    const std::string c = ColorText(color);
    out_ += "<circle cx=\"" + SvgNumber(centre.x) + "\" cy=\"" + SvgNumber(centre.y) + "\" r=\"" + SvgNumber(radius) +
            (filled ? "\" fill=\"" + c : "\" fill=\"#ffffff\" stroke=\"" + c + "\" stroke-width=\"1.5") + "\"/>\n";
}

void SvgCanvas::Ring(Point centre, double radius, Color color) {
    out_ += "<circle cx=\"" + SvgNumber(centre.x) + "\" cy=\"" + SvgNumber(centre.y) + "\" r=\"" + SvgNumber(radius) +
            "\" fill=\"none\" stroke=\"" + ColorText(color) + "\" stroke-width=\"1.5\"/>\n";
}

void SvgCanvas::Text(Point at, std::string_view text, double size, Anchor anchor, Color color, bool bold) {
    const char* anchor_name = anchor == Anchor::kStart ? "start" : anchor == Anchor::kMiddle ? "middle" : "end";
    out_ += "<text x=\"" + SvgNumber(at.x) + "\" y=\"" + SvgNumber(at.y) + "\" font-size=\"" + SvgNumber(size) +
            "\" text-anchor=\"" + anchor_name + "\" fill=\"" + ColorText(color) + "\"" +
            (bold ? " font-weight=\"bold\"" : "") + ">" + XmlEscaped(text) + "</text>\n";
}

void SvgCanvas::BeginMark(std::string_view title) { out_ += "<g><title>" + XmlEscaped(title) + "</title>\n"; }

void SvgCanvas::EndMark() { out_ += "</g>\n"; }

std::string SvgCanvas::Finish() { return out_ + "</svg>\n"; }

}  // namespace quorvel::plot
