// SPDX-License-Identifier: MIT
#include "image/modulation_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "image/single_rounding.hpp"

namespace quorvel {
namespace {

constexpr double kPi = 3.141593;  // six decimals: the firmware's tables were made with it
constexpr double kSineStep = 2.0 * kPi / 256.0;
constexpr float kCombinationDivisor = 1.5f;
constexpr float kSampleScale = 126.0f;
constexpr float kSampleCentre = 128.0f;

// gcc works std::sin and std::cos of constants out while it compiles,
// correctly rounded (as the C library's are for these arguments), so there
// the compiler makes the tables; clang cannot, and there they are made once,
// when first used, with the C library's.
#if defined(__clang__)
#define QUORVEL_FOLDED_MATH
#define QUORVEL_TABLE static const
#else
#define QUORVEL_FOLDED_MATH constexpr
#define QUORVEL_TABLE static constexpr
#endif

// The four shapes of each component; table t pairs first shape t / 4 with
// second shape t % 4.
QUORVEL_FOLDED_MATH float FirstComponent(int shape, double theta) {
    switch (shape) {
        case 0: return static_cast<float>(-std::cos(theta));
        case 1: return static_cast<float>(std::cos(theta));
        case 2: return static_cast<float>(0.5 * std::cos(2.0 * theta) + 0.5);
        default: return static_cast<float>(-0.5 * std::cos(2.0 * theta) - 0.5);
    }
}

QUORVEL_FOLDED_MATH float SecondComponent(int shape, double theta) {
    switch (shape) {
        case 0: return static_cast<float>(std::sin(theta));
        case 1: return static_cast<float>(-std::sin(theta));
        case 2: return static_cast<float>(0.5 - 0.5 * std::cos(2.0 * theta));
        default: return static_cast<float>(0.5 * std::cos(2.0 * theta) - 0.5);
    }
}

constexpr std::uint8_t SampleByte(float v) {
    const float y = static_cast<float>(static_cast<double>(v) * kSampleScale + kSampleCentre);
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(RoundToLong(y)));
}

constexpr float Combined(float a, float b, int p) {
    float combined;
    switch (p) {
        case 0: combined = a - b; break;
        case 1: combined = -a - b; break;
        case 2: combined = -a + b; break;
        default: combined = a + b; break;
    }
    return combined / kCombinationDivisor;
}

// The tables depend on nothing but constants, so the compiler computes them
// where it can (see QUORVEL_FOLDED_MATH): no program pays for them at run
// time, and every system gets the same bytes.
QUORVEL_FOLDED_MATH std::array<std::uint8_t, kModTablesSize> MakeModulationTables() {
    std::array<std::uint8_t, kModTablesSize> bytes{};
    std::size_t index = 0;
    for (int t = 0; t < static_cast<int>(kModTableCount); ++t) {
        for (int k = 0; k < static_cast<int>(kModTableLength); ++k) {
            const double theta = k * kDerived.angle_step;
            const float a = FirstComponent(t / 4, theta);
            const float b = SecondComponent(t % 4, theta);
            bytes[index++] = SampleByte(Combined(a, b, k % 4));
        }
    }
    return bytes;
}

QUORVEL_FOLDED_MATH std::array<std::uint8_t, kSineSize> MakeSineTable() {
    std::array<std::uint8_t, kSineSize> bytes{};
    for (std::size_t k = 0; k < kSineSize; ++k) {
        const double theta = static_cast<double>(k) * kSineStep;
        bytes[k] = SampleByte(static_cast<float>(std::sin(theta)));
    }
    return bytes;
}

const std::array<std::uint8_t, kModTablesSize>& ModulationTables() {
    QUORVEL_TABLE std::array<std::uint8_t, kModTablesSize> bytes = MakeModulationTables();
    return bytes;
}

const std::array<std::uint8_t, kSineSize>& SineTable() {
    QUORVEL_TABLE std::array<std::uint8_t, kSineSize> bytes = MakeSineTable();
    return bytes;
}

}  // namespace

float CombinePhase(float a, float b, int p) { return Combined(a, b, p); }

void StoreSample(float v, std::size_t index, TableBlockBytes block) { block[kModTablesOffset + index] = SampleByte(v); }

void BuildModulationTables(TableBlockBytes block) {
    const std::array<std::uint8_t, kModTablesSize>& tables = ModulationTables();
    std::copy(tables.begin(), tables.end(), block.begin() + kModTablesOffset);
}

void BuildSineTable(TableBlockBytes block) {
    const std::array<std::uint8_t, kSineSize>& sine = SineTable();
    std::copy(sine.begin(), sine.end(), block.begin() + kSineOffset);
}

}  // namespace quorvel
