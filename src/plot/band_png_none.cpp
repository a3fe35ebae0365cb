// SPDX-License-Identifier: MIT
// A build without cairo (the Windows one): no PNG, and a reason that says
// what to use instead.
#include "plot/band_plot.hpp"

namespace quorvel::plot {

bool PngAvailable() { return false; }

int BandPng(const EpromImage&, std::vector<std::uint8_t>& png, std::string& error) {
    png.clear();
    error = kPngUnavailable;
    return 0;
}

}  // namespace quorvel::plot
