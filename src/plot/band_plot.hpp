// SPDX-License-Identifier: MIT
// The band plot of an image's channel plan: each frequency on the 28-30 MHz
// band, and the synthesizer's offset across the band with the plan's
// frequencies on it. As SVG (the same bytes on every system) or as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/layout.hpp"

namespace quorvel::plot {

enum class SvgUse {
    Document,
    Inline
};  // Document: a standalone .svg file with its XML
    // prolog; Inline: the <svg> element alone, for HTML
std::string BandSvg(const EpromImage& image, SvgUse use = SvgUse::Document);

// Whether this build can paint PNG (it needs cairo, which Windows builds
// have not), and what BandPng says when it cannot.
bool PngAvailable();
inline constexpr char kPngUnavailable[] = "PNG output needs cairo, which this build does not have; use --format svg";

// The same picture as PNG bytes: 1 with them in png, or 0 with the reason
// in error (a build without cairo, or cairo's own failure).
int BandPng(const EpromImage& image, std::vector<std::uint8_t>& png, std::string& error);

}  // namespace quorvel::plot
