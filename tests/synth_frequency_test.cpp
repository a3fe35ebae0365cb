// SPDX-License-Identifier: MIT
// The frequency the radio makes from an image's divider words, held to the
// exact rational N x 10,245,000 / R - (10,245,000 + 14,318,180 / 32), and the
// words read back from a ChannelBlock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>

#include "image/divider_search.hpp"
#include "image/image_builder.hpp"
#include "image/synth_frequency.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using Int = __int128;

// The output frequency as the exact fraction num / den, from the constants
// written out here: N ref / R - (ref + clock / 32) = (32 N ref - (32 ref + clock) R) / (32 R).
struct Fraction {
    Int num, den;
};
Fraction ExactOutput(std::uint32_t r, std::uint32_t n) {
    const Int ref = 10245000, clock = 14318180;
    return {32 * Int{n} * ref - (32 * ref + clock) * Int{r}, 32 * Int{r}};
}

// Whether d is the exact fraction x rounded to nearest: |d - x| <= ulp(d) / 2.
// With d = M 2^E (M the 53-bit significand, E <= 0 here) that is
// |2 M den - num 2^(1 - E)| <= den, all in integers.
::testing::AssertionResult IsRoundedFrom(double d, const Fraction& x) {
    int e = 0;
    const double m = std::frexp(d, &e);
    const Int big_m = static_cast<Int>(std::ldexp(m, 53));
    const int exponent = e - 53;
    if (exponent > 0 || exponent < -90) return ::testing::AssertionFailure() << d << " is out of the tested range";
    const Int lhs = 2 * big_m * x.den - x.num * (Int{1} << (1 - exponent));
    if ((lhs < 0 ? -lhs : lhs) <= x.den) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d << " is more than half an ulp from "
                                         << static_cast<long double>(x.num) / static_cast<long double>(x.den);
}

// A random plan, seeded: frequencies of the band to 1 kHz (the image's texts
// have three decimals, and read back as they were planned), and now and then
// one far outside it, whose N may not fit the loop word.
ChannelPlan RandomPlan(std::mt19937& rng) {
    std::uniform_int_distribution<int> band(28000, 30000);
    std::uniform_int_distribution<int> far(5, 6000);  // 0.5 .. 600 MHz
    std::uniform_int_distribution<int> pick(0, 9);
    auto frequency = [&] { return pick(rng) == 0 ? far(rng) / 10.0 : band(rng) / 1000.0; };
    ChannelPlan plan{};
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        plan.memory[i] = {frequency(), frequency(), static_cast<std::int16_t>(1 + i)};
        const double tune = frequency();
        plan.tuneup[i] = {tune, tune, 0};
    }
    return plan;
}

TEST(SynthFrequency, ExactOutputOfWordsAtTheFieldsEdges) {
    // 0 and 1 as N, the largest words, and a product that is an exact whole
    // number of hertz: each the exact fraction, rounded once.
    for (const auto& [r, n] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
             {2049, 0}, {1, 1}, {2049, 7938}, {3414, 13227}, {16383, 65535}, {4095, 65535}, {65535, 65535}}) {
        EXPECT_TRUE(IsRoundedFrom(SynthOutputHz(r, n), ExactOutput(r, n))) << r << " " << n;
    }
    // The search's worked example for 29 MHz: 10019 steps of the single
    // 3,961.717041015625 Hz are 39,692,443.034 Hz, but of the real step
    // 10,245,000 / 2586 only 39,692,441.995 Hz, so the radio is on
    // 28,999,998.870 Hz.
    EXPECT_NEAR(SynthOutputHz(2586, 10019), 28999998.870, 0.0005);
    EXPECT_TRUE(std::isnan(SynthOutputHz(0, 10019)));
}

TEST(SynthFrequency, WordsAreReadBackFromEveryBitOfTheirFields) {
    // Bits put where the sequence places them (bit 7 of the block byte at
    // row p mod 8, column p div 8), independently of the builder: fields
    // full of ones, and alternating patterns, in both halves.
    struct Case {
        std::size_t half, record;
        std::uint32_t reference;
        std::uint16_t n_tx, n_rx;
        std::uint32_t r_tx, r_rx;
    };
    const Case cases[] = {
        {kModemHalf, 0, 0x5FFF7FFF, 0xFFFF, 0xFFFF, 0x3FFF, 0x0FFF},
        {kTuneupHalf, 7, 0x5A1A4A1A, 0x2723, 0x8001, 0x0A1A, 0x0A1A},
        {kModemHalf, 3, 0x55554AAA, 0xAAAA, 0x5555, 0x0AAA, 0x0555},
        {kTuneupHalf, 2, 0x00000000, 0x0000, 0x0001, 0, 0},
    };
    for (const Case& c : cases) {
        EpromImage image{};
        image.fill(0x7F);  // every other bit set, bit 7 clear
        const std::size_t block = c.half + kTableBlockOffset + kChannelBlockSize * c.record;
        auto put = [&](std::uint32_t word, std::size_t first, int bits) {
            for (int b = 0; b < bits; ++b) {
                const std::size_t p = first + static_cast<std::size_t>(b);
                if (word >> (bits - 1 - b) & 1u) image[block + 32 * (p % 8) + p / 8] |= 0x80;
            }
        };
        put(c.reference, 16, 32);
        put(c.n_tx, 56, 16);
        put(c.n_rx, 72, 16);
        const ChannelWords w = ReadChannelWords(image, c.half, c.record);
        EXPECT_EQ(w.reference_word, c.reference) << c.record;
        EXPECT_EQ(w.r_tx, c.r_tx) << c.record;
        EXPECT_EQ(w.r_rx, c.r_rx) << c.record;
        EXPECT_EQ(w.n_tx, c.n_tx) << c.record;
        EXPECT_EQ(w.n_rx, c.n_rx) << c.record;
    }
}

// Random plans, built: every channel's words are the search's R and the low
// 16 bits of its N, and the frequency they make is the exact fraction
// rounded once; show --format json gives the same figures, its off_hz within
// its three decimals of the exact offset from the wanted frequency.
TEST(SynthFrequency, EveryChannelOfRandomPlansIsTheExactFraction) {
    std::mt19937 rng(20261225);
    test::TempDir dir;
    for (int round = 0; round < 12; ++round) {
        const ChannelPlan plan = RandomPlan(rng);
        EpromImage image{};
        BuildImage(image, plan);
        test::WriteAll(dir.Path("random.bin"), std::vector<std::uint8_t>(image.begin(), image.end()));
        const test::CliRun run =
            test::RunProgram(QUORVEL_CLI_PATH, {"show", "random.bin", "--format", "json"}, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto records = nlohmann::json::parse(run.out)["records"];
        ASSERT_EQ(records.size(), 2 * kChannelCount);
        for (std::size_t row = 0; row < 2 * kChannelCount; ++row) {
            const bool memory = row < kChannelCount;
            const std::size_t i = row % kChannelCount;
            const ChannelRecord& rec = memory ? plan.memory[i] : plan.tuneup[i];
            const ChannelWords w = ReadChannelWords(image, memory ? kModemHalf : kTuneupHalf, i);
            for (const bool tx : {true, false}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", row " + std::to_string(row) + (tx ? " TX" : " RX"));
                const double mhz = tx ? rec.tx : rec.rx;
                const DividerResult want = SearchSynthDividers(mhz * 1000000.0);
                const std::uint32_t r = tx ? w.r_tx : w.r_rx;
                const std::uint16_t n = tx ? w.n_tx : w.n_rx;
                ASSERT_EQ(r, want.r);
                ASSERT_EQ(n, want.n);
                const Fraction exact = ExactOutput(r, n);
                EXPECT_TRUE(IsRoundedFrom(SynthOutputHz(static_cast<std::uint16_t>(r), n), exact));

                const auto& f = records[row][tx ? "tx" : "rx"];
                EXPECT_EQ(f["wanted_mhz"], mhz);
                EXPECT_EQ(f["r"], r);
                EXPECT_EQ(f["n"], n);
                // The exact offset from the wanted frequency (itself exact
                // as a double): within long double's 64 bits of it, far
                // below the figures' last decimals.
                const long double exact_hz = static_cast<long double>(exact.num) / static_cast<long double>(exact.den);
                const long double off = exact_hz - static_cast<long double>(mhz * 1000000.0);
                EXPECT_NEAR(f["off_hz"].get<double>(), static_cast<double>(off), 0.0005 + 1e-6);
                EXPECT_NEAR(f["makes_mhz"].get<double>(), static_cast<double>(exact_hz / 1e6L), 0.5e-9 + 1e-12);
                EXPECT_NEAR(f["off_ppm"].get<double>(), static_cast<double>(off / (mhz * 1000000.0) * 1e6L),
                            0.0005 + 1e-6);
                EXPECT_EQ(f["in_band"], mhz >= 28.0 && mhz <= 30.0);
                EXPECT_EQ(f["n_fits"], want.full_n <= 0xFFFF);
                EXPECT_EQ(f["search_err_hz"], want.error_hz);
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
