// SPDX-License-Identifier: MIT
// The band plot painted by cairo into an image surface, written as PNG.
// cairo is opened when a PNG is asked for, not linked: the library and
// what it loads would double the start-up of every quorvel-cli command.
#include <cairo.h>
#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <string>

#include "plot/band_drawing.hpp"
#include "plot/band_plot.hpp"

namespace quorvel::plot {
namespace {

// The cairo functions the painter calls, each as its own type.
#define QUORVEL_CAIRO_FUNCTIONS(X)       \
    X(cairo_image_surface_create)        \
    X(cairo_surface_destroy)             \
    X(cairo_surface_flush)               \
    X(cairo_surface_write_to_png_stream) \
    X(cairo_create)                      \
    X(cairo_destroy)                     \
    X(cairo_status)                      \
    X(cairo_status_to_string)            \
    X(cairo_scale)                       \
    X(cairo_set_source_rgb)              \
    X(cairo_set_line_width)              \
    X(cairo_set_line_join)               \
    X(cairo_set_dash)                    \
    X(cairo_new_path)                    \
    X(cairo_new_sub_path)                \
    X(cairo_move_to)                     \
    X(cairo_line_to)                     \
    X(cairo_close_path)                  \
    X(cairo_rectangle)                   \
    X(cairo_arc)                         \
    X(cairo_fill)                        \
    X(cairo_fill_preserve)               \
    X(cairo_stroke)                      \
    X(cairo_select_font_face)            \
    X(cairo_set_font_size)               \
    X(cairo_text_extents)                \
    X(cairo_show_text)

// Paints the shared band layout through a table of function pointers looked up at run time.
// BandPng gets the table from OpenCairo, creates a surface and a context, lets DrawBandPlot drive
// CairoCanvas, then checks the context's status and streams the surface into the caller's vector
// through Append. The canvas owns neither table nor context, and its calls share the context's
// state: colour, line width, dash, font and current path. Each shape therefore sets its own colour
// before painting, and its line width before a stroke.
struct Cairo {
// decltype reads the type from cairo's header without using the function, so nothing has to be
// linked.
#define QUORVEL_CAIRO_POINTER(name) decltype(&::name) name = nullptr;
    QUORVEL_CAIRO_FUNCTIONS(QUORVEL_CAIRO_POINTER)
#undef QUORVEL_CAIRO_POINTER
};

// The library's functions, opened once for the process; nullptr with the
// reason in error when it cannot be.
const Cairo* OpenCairo(std::string& error) {
    // Kept for the process, because the lookup below runs once and later calls must still report
    // why it failed.
    static std::string failure;
    static const Cairo* const cairo = []() -> const Cairo* {
        // RTLD_NOW resolves the library's symbols here, so an unresolved one fails this call and
        // not a later drawing call. The handle stays open after success because the table points
        // into the library.
        void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            failure = why ? why : "libcairo.so.2 cannot be opened";
            return nullptr;
        }
        static Cairo c;
// The return leaves the whole lambda at the first name not found, so a partly filled table is
// never handed out.
#define QUORVEL_CAIRO_LOOKUP(name)                                       \
    c.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (!c.name) {                                                       \
        failure = "libcairo.so.2 has no " #name;                         \
        return nullptr;                                                  \
    }
        QUORVEL_CAIRO_FUNCTIONS(QUORVEL_CAIRO_LOOKUP)
#undef QUORVEL_CAIRO_LOOKUP
        return &c;
    }();
    if (!cairo) error = "PNG output needs cairo, which could not be loaded: " + failure;
    return cairo;
}

// Twice the picture's pixels: crisp text on a screen of today.
constexpr double kScale = 2;

class CairoCanvas : public Canvas {
public:
    CairoCanvas(const Cairo& k, cairo_t* cr) : k_(k), cr_(cr) {
        // Callers keep to layout units: 960 by 640 fills 1920 by 1280 pixels, and a 1.5 wide line
        // comes out 3 pixels wide.
        k_.cairo_scale(cr_, kScale, kScale);
        k_.cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    void Rect(double x, double y, double width, double height, Color fill) override {
        SetColor(fill);
        k_.cairo_rectangle(cr_, x, y, width, height);
        k_.cairo_fill(cr_);
    }
    void Line(Point from, Point to, Color color, double width, bool dashed) override {
        const double dashes[] = {4, 3};
        // A count of 0 turns dashing off. The other strokes never set a dash, so the reset at the
        // end keeps them solid.
        k_.cairo_set_dash(cr_, dashes, dashed ? 2 : 0, 0);
        SetColor(color);
        k_.cairo_set_line_width(cr_, width);
        k_.cairo_move_to(cr_, from.x, from.y);
        k_.cairo_line_to(cr_, to.x, to.y);
        k_.cairo_stroke(cr_);
        k_.cairo_set_dash(cr_, dashes, 0, 0);
    }
    void Polyline(std::span<const Point> points, Color color, double width) override {
        // Both points[0] and subspan(1) need at least one point.
        if (points.empty()) return;
        SetColor(color);
        k_.cairo_set_line_width(cr_, width);
        k_.cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        k_.cairo_move_to(cr_, points[0].x, points[0].y);
        for (const Point& p : points.subspan(1)) k_.cairo_line_to(cr_, p.x, p.y);
        k_.cairo_stroke(cr_);
    }
    void Polygon(std::span<const Point> points, Color color, bool filled) override {
        if (points.empty()) return;
        k_.cairo_move_to(cr_, points[0].x, points[0].y);
        for (const Point& p : points.subspan(1)) k_.cairo_line_to(cr_, p.x, p.y);
        k_.cairo_close_path(cr_);
        Paint(color, filled);
    }
    void Circle(Point centre, double radius, Color color, bool filled) override {
        // Without a new sub-path, cairo_arc would first draw a line from any current point to the
        // start of the circle.
        k_.cairo_new_sub_path(cr_);
        k_.cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * M_PI);
        Paint(color, filled);
    }
    void Ring(Point centre, double radius, Color color) override {
        k_.cairo_new_sub_path(cr_);
        k_.cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * M_PI);
        SetColor(color);
        k_.cairo_set_line_width(cr_, 1.5);
        k_.cairo_stroke(cr_);
    }
    void Text(Point at, std::string_view text, double size, Anchor anchor, Color color, bool bold) override {
        // cairo takes a NUL-terminated string, which a string_view does not promise.
        const std::string s(text);
        k_.cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                  bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        k_.cairo_set_font_size(cr_, size);
        cairo_text_extents_t extents;
        k_.cairo_text_extents(cr_, s.c_str(), &extents);
        // With an advance of 40, the text starts at x for kStart, 20 left of it for kMiddle and 40
        // left for kEnd.
        const double shift = anchor == Anchor::kStart    ? 0
                             : anchor == Anchor::kMiddle ? extents.x_advance / 2
                                                         : extents.x_advance;
        SetColor(color);
        k_.cairo_move_to(cr_, at.x - shift, at.y);
        k_.cairo_show_text(cr_, s.c_str());
        // cairo_show_text leaves a current point after the last glyph; clearing it keeps it out of
        // the next path.
        k_.cairo_new_path(cr_);
    }
    void BeginMark(std::string_view) override {}  // a PNG shows no titles
    void EndMark() override {}

private:
    void SetColor(Color c) { k_.cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
    // The path filled, or white inside its outline (an open mark).
    void Paint(Color color, bool filled) {
        if (filled) {
            SetColor(color);
            k_.cairo_fill(cr_);
            return;
        }
        SetColor({0xff, 0xff, 0xff});
        // Keeps the path for the stroke. The fill comes first, as it would otherwise cover the
        // inner half of the outline.
        k_.cairo_fill_preserve(cr_);
        SetColor(color);
        k_.cairo_set_line_width(cr_, 1.5);
        k_.cairo_stroke(cr_);
    }
    const Cairo& k_;
    cairo_t* cr_;
};

// cairo hands over the PNG in pieces, in order; closure is the vector BandPng passed.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Tells only that this build has the painter: BandPng can still return 0 when the library does not
// open.
bool PngAvailable() { return true; }

// Every return of 0 leaves png empty and a reason in error.
int BandPng(const EpromImage& image, std::vector<std::uint8_t>& png, std::string& error) {
    png.clear();
    const Cairo* k = OpenCairo(error);
    if (!k) return 0;
    const std::unique_ptr<cairo_surface_t, decltype(k->cairo_surface_destroy)> surface(
        k->cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kPlotWidth * kScale),
                                      static_cast<int>(kPlotHeight * kScale)),
        k->cairo_surface_destroy);
    {
        // The context is destroyed at the end of this block, before the surface is flushed and
        // written.
        const std::unique_ptr<cairo_t, decltype(k->cairo_destroy)> cr(k->cairo_create(surface.get()), k->cairo_destroy);
        CairoCanvas canvas(*k, cr.get());
        DrawBandPlot(FiguresOfImage(image), canvas);
        // A cairo context keeps its first error and ignores later drawing, so one check here
        // covers the surface's creation and the whole picture.
        if (k->cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            error = std::string("cairo could not paint the picture: ") +
                    k->cairo_status_to_string(k->cairo_status(cr.get()));
            return 0;
        }
    }
    k->cairo_surface_flush(surface.get());
    const cairo_status_t status = k->cairo_surface_write_to_png_stream(surface.get(), Append, &png);
    if (status != CAIRO_STATUS_SUCCESS) {
        // Pieces may have arrived before the failure, so the partial file is dropped.
        png.clear();
        error = std::string("cairo could not write the PNG: ") + k->cairo_status_to_string(status);
        return 0;
    }
    return 1;
}

}  // namespace quorvel::plot
