// SPDX-License-Identifier: MIT
#include "plot/band_plot.hpp"

#include "plot/band_drawing.hpp"
#include "plot/svg_canvas.hpp"

namespace quorvel::plot {

// Lays the image's figures out on an SVG canvas and returns its text, passing true only for
// SvgUse::Document.
std::string BandSvg(const EpromImage& image, SvgUse use) {
    SvgCanvas canvas(kPlotWidth, kPlotHeight, kPlotLabel, use == SvgUse::Document);
    DrawBandPlot(FiguresOfImage(image), canvas);
    return canvas.Finish();
}

}  // namespace quorvel::plot
