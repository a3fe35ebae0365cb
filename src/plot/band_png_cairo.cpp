// SPDX-License-Identifier: MIT
// The band plot painted by cairo into an image surface, written as PNG.
#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>

#include "plot/band_drawing.hpp"
#include "plot/band_plot.hpp"

namespace quorvel::plot {
namespace {

// Twice the picture's pixels: crisp text on a screen of today.
constexpr double kScale = 2;

class CairoCanvas : public Canvas {
public:
    explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
        cairo_scale(cr_, kScale, kScale);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    void Rect(double x, double y, double width, double height, Color fill) override {
        SetColor(fill);
        cairo_rectangle(cr_, x, y, width, height);
        cairo_fill(cr_);
    }
    void Line(Point from, Point to, Color color, double width, bool dashed) override {
        const double dashes[] = {4, 3};
        cairo_set_dash(cr_, dashes, dashed ? 2 : 0, 0);
        SetColor(color);
        cairo_set_line_width(cr_, width);
        cairo_move_to(cr_, from.x, from.y);
        cairo_line_to(cr_, to.x, to.y);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, dashes, 0, 0);
    }
    void Polyline(std::span<const Point> points, Color color, double width) override {
        if (points.empty()) return;
        SetColor(color);
        cairo_set_line_width(cr_, width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr_, points[0].x, points[0].y);
        for (const Point& p : points.subspan(1)) cairo_line_to(cr_, p.x, p.y);
        cairo_stroke(cr_);
    }
    void Polygon(std::span<const Point> points, Color color, bool filled) override {
        if (points.empty()) return;
        cairo_move_to(cr_, points[0].x, points[0].y);
        for (const Point& p : points.subspan(1)) cairo_line_to(cr_, p.x, p.y);
        cairo_close_path(cr_);
        Paint(color, filled);
    }
    void Circle(Point centre, double radius, Color color, bool filled) override {
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * M_PI);
        Paint(color, filled);
    }
    void Ring(Point centre, double radius, Color color) override {
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * M_PI);
        SetColor(color);
        cairo_set_line_width(cr_, 1.5);
        cairo_stroke(cr_);
    }
    void Text(Point at, std::string_view text, double size, Anchor anchor, Color color, bool bold) override {
        const std::string s(text);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, s.c_str(), &extents);
        const double shift = anchor == Anchor::kStart    ? 0
                             : anchor == Anchor::kMiddle ? extents.x_advance / 2
                                                         : extents.x_advance;
        SetColor(color);
        cairo_move_to(cr_, at.x - shift, at.y);
        cairo_show_text(cr_, s.c_str());
        cairo_new_path(cr_);
    }
    void BeginMark(std::string_view) override {}  // a PNG shows no titles
    void EndMark() override {}

private:
    void SetColor(Color c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
    // The path filled, or white inside its outline (an open mark).
    void Paint(Color color, bool filled) {
        if (filled) {
            SetColor(color);
            cairo_fill(cr_);
            return;
        }
        SetColor({0xff, 0xff, 0xff});
        cairo_fill_preserve(cr_);
        SetColor(color);
        cairo_set_line_width(cr_, 1.5);
        cairo_stroke(cr_);
    }
    cairo_t* cr_;
};

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool PngAvailable() { return true; }

int BandPng(const EpromImage& image, std::vector<std::uint8_t>& png, std::string& error) {
    png.clear();
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kPlotWidth * kScale),
                                   static_cast<int>(kPlotHeight * kScale)),
        cairo_surface_destroy);
    {
        const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
        CairoCanvas canvas(cr.get());
        DrawBandPlot(FiguresOfImage(image), canvas);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            error = std::string("cairo could not paint the picture: ") + cairo_status_to_string(cairo_status(cr.get()));
            return 0;
        }
    }
    cairo_surface_flush(surface.get());
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), Append, &png);
    if (status != CAIRO_STATUS_SUCCESS) {
        png.clear();
        error = std::string("cairo could not write the PNG: ") + cairo_status_to_string(status);
        return 0;
    }
    return 1;
}

}  // namespace quorvel::plot
