// SPDX-License-Identifier: MIT
#include "files/report.hpp"

#include <span>

#include "files/terminal_text.hpp"

namespace quorvel {

namespace {

constexpr std::string_view kHeading = " Memory   TX Freq   RX Freq   RC Code   Tuneup Freq\n";
constexpr std::string_view kRule = " ______   _______   _______   _______   ___________\n";

// Texts from an image this program did not build may hold any byte. Control
// bytes (C0, DEL and the C1 range of an 8-bit text) are shown as '?', so that
// the report keeps its 12 LF-ended lines and steers no terminal.
std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) c = '?';
    }
    return out;
}

// Right-aligns in width like "%*s": a longer text is not cut.
void AppendRight(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

std::string Slot(const EpromImage& image, std::size_t half, std::size_t record, std::size_t slot) {
    return Printable(SlotText(image, TextSlotOffset(half, record, slot)));
}

}  // namespace

std::string_view NamePart(std::string_view file_name) {
    auto cut = file_name.find_last_of("/\\");
    if (cut == std::string_view::npos) cut = file_name.rfind(':');
    return cut == std::string_view::npos ? file_name : file_name.substr(cut + 1);
}

std::string ConfigReportText(const EpromImage& image, std::string_view current_file_name) {
    std::string out = " File = ";
    // A file name is the program's UTF-8: its characters stay whole (an
    // "ß" or a "無" has bytes from 0x80 to 0x9F), only control characters go.
    out += ReplaceControls(NamePart(current_file_name), '?');
    out += "\n\n";
    out += kHeading;
    out += kRule;
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        AppendRight(out, std::to_string(i), 4);
        out += "  ";
        AppendRight(out, Slot(image, kModemHalf, i, kTxSlot), 10);
        AppendRight(out, Slot(image, kModemHalf, i, kRxSlot), 10);
        out += ' ';
        AppendRight(out, Slot(image, kModemHalf, i, kRcSlot), 7);
        out += "   ";
        AppendRight(out, Slot(image, kTuneupHalf, i, kRxSlot), 10);
        out += '\n';
    }
    return out;
}

int WriteConfigReport(const std::string& path, const EpromImage& image, std::string_view current_file_name,
                      IoResult* result, const FileOps& ops, const Inputs& inputs) {
    const std::string text = ConfigReportText(image, current_file_name);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return WriteFileSafely(path, bytes, result, ops, inputs);
}

}  // namespace quorvel
