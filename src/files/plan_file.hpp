// SPDX-License-Identifier: MIT
// Plan files: the channel plan as text, in the layout of the report or as the
// CSV that `quorvel-cli show --format csv` writes. A plan is read strictly:
// a value is a radio's frequency, so a field that is not entirely a number is
// an error, never the number at its start.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "files/plan_rows.hpp"
#include "image/layout.hpp"

namespace quorvel {

inline constexpr std::size_t kPlanFieldCount = 5;
inline constexpr std::size_t kFieldMaxLength = 30;  // as much as an edit field gives
// The RC codes a field may name: any 16-bit code, signed or unsigned.
inline constexpr long kPlanRcMin = -32768;
inline constexpr long kPlanRcMax = 65535;
// The most a plan file may hold: a plan is under 1 KB, a spreadsheet's CSV a
// few; anything near this is not a plan (a device, a wrong file).
inline constexpr std::size_t kPlanFileCap = 1 << 20;

struct PlanFile {
    ChannelPlan plan;
    // The texts each value was read from, per memory number: TX, RX, RC, tune-up.
    std::array<std::array<std::string, 4>, kChannelCount> texts;
    std::array<std::size_t, kChannelCount> lines{};         // line of each memory channel
    std::array<std::size_t, kChannelCount> tuneup_lines{};  // line of each tune-up record
};

// How every value field is read, in both layouts. Blanks around the field
// are not part of it. A frequency is an optional sign, digits with an
// optional decimal point and an optional exponent ("29.500", ".5", "2.95e1"),
// at most 30 characters, and gets the value DecimalValue gives for it; an RC
// code is an optional sign and digits, -32768 to 65535, and gets RcCodeValue's
// value. Anything else (a decimal comma, except in a CSV plan as
// ParsePlanCsv says, trailing text, a control byte, "inf", an empty field) is
// an error naming the line, the field and its text.

// Reads a plan in the layout of the report: lines whose first field is not a
// number are headings; every other line holds, separated by white space, the
// memory number (0..7), TX, RX, RC and the tune-up frequency. A UTF-8
// byte-order mark at the start is skipped. Returns 1 on success; 0 with
// "line N: what is wrong" (or what is missing) in error.
int ParsePlanText(std::string_view text, PlanFile& out, std::string& error);

// Reads the CSV that `quorvel-cli show --format csv` writes, as spreadsheets
// write it back: an optional UTF-8 byte-order mark, any line ends, cells in
// double quotes (a quote inside doubled), and ',', ';' or tab between cells,
// the one that follows "record" in the header line (the first non-empty
// line; without a header, ','). Then one row per record, "memory,N,TX,RX,RC"
// and "tuneup,N,TX[,RX]"; a tune-up RX, where given, must equal its TX.
// Columns after those are ignored, so a spreadsheet may keep the computed
// ones, but a row with more cells than the header names is refused (in a
// comma-separated file, a decimal comma splits a value in two); rows of
// empty cells are skipped. Every memory and tune-up record 0..7
// appears exactly once. In a file with ';' or tab between cells a frequency
// may have a decimal comma ("28,5"), and reads as, and keeps, the same text
// with a full stop; a frequency with a comma and a full stop or two commas
// (thousands separators) is an error naming its line and column.
int ParsePlanCsv(std::string_view text, PlanFile& out, std::string& error);

// The two layouts, and which one a plan is read in: chosen ("report" or
// "csv") when given, else CSV for a name ending in .csv, the report's
// layout for any other.
enum class PlanFormat { kReport, kCsv };
PlanFormat PlanFormatFor(std::string_view path, std::string_view chosen = {});

// Reads text in format, as ParsePlanText or ParsePlanCsv.
int ParsePlan(std::string_view text, PlanFormat format, PlanFile& out, std::string& error);

}  // namespace quorvel
