// SPDX-License-Identifier: MIT
// The production sheet filed with each unit: one self-contained HTML page
// with the image's name, its channel plan, what the synthesizer really makes
// of it, the figures the programmer shows, the notice, the day and the band
// plot. It fits one A4 page in print and holds no script and no reference
// to anything outside itself, so that it opens alike anywhere, years on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/layout.hpp"

namespace quorvel::plot {

// What the sheet says beside the image's own bytes.
struct SheetFacts {
    std::string file_name;           // the image's file as named (its name part is shown)
    std::int64_t date = 0;           // the day of the sheet, in seconds since 1970-01-01 UTC
    std::size_t bytes = kImageSize;  // how many bytes the file gave: the checksums are of these
    bool longer = false;             // the file holds more than kImageSize bytes
    std::string generator;           // the program that made the sheet, with its version
};

// The part the sheet gives the second set of figures for: a 64 KB 27C512
// with the image in its upper half and the programmer's blank (0xFF) below.
inline constexpr std::uint64_t kSheetPartBytes = 65536;
inline constexpr std::uint64_t kSheetPartOffset = 0x8000;

// The page, in UTF-8. Every text taken from the image or the file name is
// escaped for HTML, its control bytes shown as \xHH.
std::string ProductionSheetHtml(const EpromImage& image, const SheetFacts& facts);

// The times a sheet's date can show: 0000-01-01 to 9999-12-31 (UTC).
inline constexpr std::int64_t kSheetDateFirst = -62167219200;
inline constexpr std::int64_t kSheetDateLast = 253402300799;

// "YYYY-MM-DD": the day (UTC, proleptic Gregorian) of a time in seconds since
// 1970; a time outside kSheetDateFirst..kSheetDateLast is taken as the
// nearest of the two.
std::string DateText(std::int64_t seconds);

// text as HTML character data or an attribute value: & < > " ' as
// references, after EscapeControlsToUtf8 (control bytes as \xHH, Latin-1 bytes as their
// characters).
std::string HtmlText(std::string_view text);

}  // namespace quorvel::plot
