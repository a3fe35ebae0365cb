// SPDX-License-Identifier: MIT
#include "image/text_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "image/layout.hpp"

namespace quorvel {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    return i;
}

// libstdc++'s from_chars rounds exactly and never looks at the locale, on
// every system (msvcrt has no strtod_l that rounds exactly). number is the
// plain decimal form DecimalValue found: from_chars takes no '+', and on
// overflow or underflow leaves the value alone, where strtod gives an
// infinity or zero. Which of the two it is shows in the decimal exponent of
// the first nonzero digit.
double PlainDecimal(const std::string& number) {
    const char* first = number.data();
    const char* const last = first + number.size();
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '+' || *first == '-')) ++first;
    double value = 0.0;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        long exponent10 = -1;  // of the first nonzero digit
        bool seen_nonzero = false, in_fraction = false;
        const char* p = first;
        for (; p != last && (IsDigit(*p) || *p == '.'); ++p) {
            if (*p == '.') {
                in_fraction = true;
            } else if (!seen_nonzero && *p != '0') {
                seen_nonzero = true;
            } else if (!seen_nonzero && in_fraction) {
                --exponent10;
            }
            if (seen_nonzero && !in_fraction && IsDigit(*p)) ++exponent10;
        }
        long exponent = 0;
        if (p != last && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool minus = p != last && *p == '-';
            if (p != last && (*p == '+' || *p == '-')) ++p;
            for (; p != last && IsDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 100000000L);
            if (minus) exponent = -exponent;
        }
        value = exponent10 + exponent > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace

double DecimalValue(std::string_view text, std::size_t* used) {
    // Find the numeric prefix ourselves: only the plain decimal form counts
    // (no "inf", "nan" or hexadecimal forms, which strtod would also take).
    std::size_t i = SkipSpace(text);
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) {
        if (used) *used = 0;
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    if (used) *used = i;
    const std::string number(text.substr(start, i - start));
    // Overflow gives +-HUGE_VAL (an infinity), underflow the nearest small value.
    return PlainDecimal(number);
}

std::int32_t IntegerValue(std::string_view text, std::size_t* used) {
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
        ++i, ++digits;
    }
    if (used) *used = digits ? i : 0;
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::int16_t RcCodeValue(std::string_view text) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(IntegerValue(text))));
}

namespace {

std::string RightAligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string ToChars(double value, std::chars_format format, int precision) {
    char buf[512];  // a fixed-point double needs at most 309 digits before the point
    const auto r = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    return std::string(buf, r.ptr);
}

// "1.2e+07" becomes "1.2e7", "1e-05" "1e-5": the same value in fewer characters.
std::string ShortExponent(const std::string& text) {
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string out = text.substr(0, e + 1);
    std::size_t i = e + 1;
    if (i < text.size() && text[i] == '-') out += text[i];
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i + 1 < text.size() && text[i] == '0') ++i;
    return out + text.substr(i);
}

}  // namespace

std::string FrequencyText(double mhz) {
    std::string text = RightAligned(ToChars(mhz, std::chars_format::fixed, 3), 6);
    if (text.size() <= kSlotMaxLength) return text;
    // Too wide for the slot: of the general forms ("%.*g") and the same forms
    // with a shorter exponent ("1.235e7" for "1.235e+07"), the text that fits
    // and reads back nearest; on a tie the one with more digits.
    std::string best;
    double best_error = INFINITY;
    for (int precision = static_cast<int>(kSlotMaxLength); precision >= 1; --precision) {
        const std::string general = ToChars(mhz, std::chars_format::general, precision);
        for (const std::string& candidate : {general, ShortExponent(general)}) {
            if (candidate.size() > kSlotMaxLength) continue;
            const double error = std::fabs(DecimalValue(candidate) - mhz);
            if (best.empty() || error < best_error) {
                best = candidate;
                best_error = error;
            }
        }
    }
    return best;
}

std::string RcCodeText(std::int16_t rc) {
    char buf[8];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(static_cast<std::uint16_t>(rc)));
    return RightAligned(std::string(buf, r.ptr), 4);
}

std::string ShortestText(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FixedText(double value, int decimals) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

}  // namespace quorvel
