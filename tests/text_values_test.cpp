// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "image/text_values.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

struct DecimalCase {
    const char* name;
    std::string text;
    double value;
    std::size_t used;
};

TEST(DecimalValue, LongestNumericPrefix) {
    const DecimalCase cases[] = {
        {"empty", "", 0.0, 0},
        {"blanks only", "   ", 0.0, 0},
        {"letters", "abc", 0.0, 0},
        {"trailing letters", "29.5xyz", 29.5, 4},
        {"plus sign", "+29", 29.0, 3},
        {"every kind of white space", " \t\n\v\f\r28.25", 28.25, 11},
        {"overflow", "1e999", kInf, 5},
        {"negative overflow", "-1e999", -kInf, 6},
        {"underflow", "1e-999", 0.0, 6},
        {"inf is not a number here", "inf", 0.0, 0},
        {"nan is not a number here", "nan", 0.0, 0},
        {"hex stops after the 0", "0x1p4", 0.0, 1},
        {"decimal comma stops", "29,5", 29.0, 2},
        {"leading point", ".5", 0.5, 2},
        {"trailing point", "5.", 5.0, 2},
        {"lone point", ".", 0.0, 0},
        {"lone sign", "-", 0.0, 0},
        {"exponent without digits", "29e", 29.0, 2},
        {"exponent sign without digits", "29e+", 29.0, 2},
        {"exponent", "2.9E1", 29.0, 5},
        {"three-decimal slot text", " 0.000", 0.0, 6},
        {"NUL ends the number",
         std::string("29.5\0"
                     "9",
                     6),
         29.5, 4},
    };
    for (const DecimalCase& c : cases) {
        std::size_t used = 99;
        const double v = DecimalValue(c.text, &used);
        EXPECT_EQ(v, c.value) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
    }
    EXPECT_TRUE(std::signbit(DecimalValue("-0")));
    EXPECT_EQ(DecimalValue(std::string(10000, '9')), kInf);
    EXPECT_EQ(DecimalValue(std::string(10000, ' ') + "28"), 28.0);
    EXPECT_EQ(DecimalValue("0." + std::string(10000, '0') + "1"), 0.0);
}

struct IntegerCase {
    const char* name;
    const char* text;
    std::int32_t value;
    std::int16_t rc;
};

TEST(IntegerValue, DigitsWrapIn32Bits) {
    const IntegerCase cases[] = {
        {"plain", "12", 12, 12},
        {"two leading blanks", "  12", 12, 12},
        {"trailing letters", "12abc", 12, 12},
        {"negative", "-3", -3, -3},
        {"plus", "+7", 7, 7},
        {"low 16 bits of 70000", "70000", 70000, 4464},
        {"2^31 wraps", "2147483648", std::numeric_limits<std::int32_t>::min(), 0},
        {"2^32 wraps to 0", "4294967296", 0, 0},
        {"no digits", "abc", 0, 0},
        {"empty", "", 0, 0},
        {"lone sign", "-", 0, 0},
        {"decimal point stops", "12.9", 12, 12},
        {"65535 reads as -1", "65535", 65535, -1},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(IntegerValue(c.text), c.value) << c.name;
        EXPECT_EQ(RcCodeValue(c.text), c.rc) << c.name;
    }
    // 10,000 digits wrap within 32 bits (no undefined overflow): the value is
    // what the same accumulation gives in unsigned arithmetic.
    std::uint32_t wrapped = 0;
    for (int i = 0; i < 10000; ++i) wrapped = wrapped * 10u + 1u;
    EXPECT_EQ(IntegerValue(std::string(10000, '1')), static_cast<std::int32_t>(wrapped));
}

TEST(FrequencyText, ThreeDecimalsRightAlignedInSix) {
    const struct {
        double mhz;
        const char* text;
    } cases[] = {
        {29.5, "29.500"},   {28.25, "28.250"},  {0.0, " 0.000"},    {30.0, "30.000"},
        {-0.0, "-0.000"},   {0.0625, " 0.062"}, {0.1875, " 0.188"}, {999.0, "999.000"},
        {-99.5, "-99.500"}, {kInf, "   inf"},   {-kInf, "  -inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(FrequencyText(c.mhz), c.text) << c.mhz;
}

TEST(FrequencyText, MatchesPrintfWhereItFits) {
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> band(-99.0, 999.0);
    for (int i = 0; i < 20000; ++i) {
        const double v = i < 10000 ? band(rng) : 28.0 + (i - 10000) * 0.0002;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%6.3f", v);
        ASSERT_EQ(FrequencyText(v), expected) << v;
    }
}

TEST(FrequencyText, TooWideValuesGetTheNearestTextThatFits) {
    const struct {
        double mhz;
        const char* text;
    } cases[] = {
        {1000.0, "1000"},  {999.9999, "1000"},  {1234.5678, "1234.57"},   {-123.456, "-123.46"},
        {1e300, "1e+300"}, {-1e300, "-1e+300"}, {123456789.0, "1.235e8"}, {12345678.0, "1.235e7"},
    };
    for (const auto& c : cases) {
        const std::string text = FrequencyText(c.mhz);
        EXPECT_LE(text.size(), 7u) << c.mhz;
        EXPECT_EQ(text, c.text) << c.mhz;
    }
    EXPECT_LE(FrequencyText(std::numeric_limits<double>::max()).size(), 7u);
    EXPECT_LE(FrequencyText(-std::numeric_limits<double>::max()).size(), 7u);
    EXPECT_LE(FrequencyText(std::numeric_limits<double>::quiet_NaN()).size(), 7u);
}

TEST(RcCodeText, UnsignedInFour) {
    const struct {
        std::int16_t rc;
        const char* text;
    } cases[] = {{7, "   7"}, {12, "  12"}, {35, "  35"}, {36, "  36"}, {0, "   0"}, {-1, "65535"}, {-32768, "32768"}};
    for (const auto& c : cases) EXPECT_EQ(RcCodeText(c.rc), c.text) << c.rc;
}

TEST(TextValues, IndependentOfTheProcessLocale) {
    const char* chosen = test::UseDecimalCommaLocale();
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string text = FrequencyText(29.5);
    const double value = DecimalValue("29.5");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "29.500") << chosen;
    EXPECT_EQ(value, 29.5) << chosen;
}

}  // namespace
}  // namespace quorvel
