// SPDX-License-Identifier: MIT
// The band plot's layout: one function that places every line, mark and text
// on a canvas, whatever the canvas makes of them.
#pragma once

#include <string>
#include <string_view>

#include "plot/band_figures.hpp"
#include "plot/canvas.hpp"

namespace quorvel::plot {

inline constexpr double kPlotWidth = 960;
inline constexpr double kPlotHeight = 640;

// What the picture is, for a viewer that reads it out.
inline constexpr char kPlotLabel[] = "Channel plan across the 28-30 MHz band, with the synthesizer's offset";

// Bytes from an image as text for a picture: valid UTF-8 as it is, anything
// else read as Latin-1 (the encoding of the image's texts), and each control
// character written as \xHH, so that every byte shows and none breaks the
// document.
std::string PictureText(std::string_view bytes);

// The hover title of a mark: its name, RC, wanted, makes, off Hz and ppm,
// and where it is drawn when it lies outside the band.
std::string MarkTitle(const PlanMark& mark);

// Draws the whole picture (kPlotWidth by kPlotHeight) onto canvas.
void DrawBandPlot(const BandFigures& figures, Canvas& canvas);

}  // namespace quorvel::plot
