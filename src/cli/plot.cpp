// SPDX-License-Identifier: MIT
// plot: the image's channel plan drawn on the band, as SVG or PNG.
#include <algorithm>
#include <cctype>

#include "cli/cli_support.hpp"
#include "cli/commands.hpp"
#include "files/terminal_text.hpp"
#include "plot/band_plot.hpp"

namespace quorvel::cli {
namespace {

// The format --format names, or the output's extension; standard output
// gets SVG. Empty, with a usage message in error, when there is no telling.
std::string PlotFormat(const PlotOptions& options, std::string& error) {
    if (!options.format.empty()) return options.format;
    if (options.output == kStandardStream) return "svg";
    std::string name = options.output;
    const std::size_t dot = name.find_last_of("./\\");
    std::string extension = dot != std::string::npos && name[dot] == '.' ? name.substr(dot + 1) : "";
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "svg" || extension == "png") return extension;
    error = "cannot tell the format from the name " + QuotedEscaped(options.output) +
            ": name the file *.svg or *.png, or give --format svg or --format png";
    return "";
}

}  // namespace

int RunPlot(const PlotOptions& options) {
    std::string usage;
    const std::string format = PlotFormat(options, usage);
    if (format.empty()) {
        Error(usage);
        return kExitUsage;
    }
    const bool png = format == "png";
    if (png && !plot::PngAvailable()) {
        Error(plot::kPngUnavailable);
        return kExitFailure;
    }
    if (png && options.output == kStandardStream && StandardOutputIsTerminal()) {
        Error("refusing to write the PNG picture to a terminal; redirect standard output or name a file with -o");
        return kExitFailure;
    }
    EpromImage image{};
    IoResult read;
    if (!OpenImageArg(options.image, image, read)) return kExitFailure;
    WarnAboutSize(options.image, read);
    std::vector<std::uint8_t> bytes;
    if (png) {
        std::string reason;
        if (!plot::BandPng(image, bytes, reason)) {
            Error(reason);
            return kExitFailure;
        }
    } else {
        const std::string svg = plot::BandSvg(image);
        bytes.assign(svg.begin(), svg.end());
    }
    if (options.output == kStandardStream) return WriteStandardOutput(bytes, png) ? kExitOk : kExitFailure;
    IoResult written;
    if (!WriteFileSafely(options.output, bytes, &written, SystemFileOps(), {ImageInput(options.image, read)})) {
        Error("cannot write " + QuotedEscaped(options.output) + ": " + written.Reason());
        return kExitFailure;
    }
    WarnIfAny(written);
    return kExitOk;
}

}  // namespace quorvel::cli
