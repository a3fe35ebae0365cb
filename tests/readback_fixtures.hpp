// SPDX-License-Identifier: MIT
// Read-backs of a real master with the classic faults of a burn or a read,
// made byte by byte as the faulty chip would give them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/plan_file.hpp"
#include "image_fixtures.hpp"
#include "test_support.hpp"

namespace quorvel::test {

using Bytes = std::vector<std::uint8_t>;

// The example plan built into the example code images, as File New and Ok make it.
inline const Bytes& Master() {
    static const Bytes master = [] {
        TempDir dir;
        const WorkIn here(dir, QUORVEL_EXAMPLES_DIR, {"QUORVEL.ini", "modem.bin", "tuneup.bin"});
        PlanFile plan;
        std::string error;
        EXPECT_EQ(ParsePlanText(ExampleText("plan.txt"), plan, error), 1) << error;
        const EpromImage image = BuiltImage(plan.plan);
        return Bytes(image.begin(), image.end());
    }();
    return master;
}

// Address line `bit` stuck at level: each address reads the master at that
// address with the bit forced.
inline Bytes AddressStuck(const Bytes& m, std::size_t bit, int level) {
    Bytes out(m.size());
    for (std::size_t a = 0; a < m.size(); ++a) out[a] = m[level ? (a | bit) : (a & ~bit)];
    return out;
}

inline Bytes DataStuck(const Bytes& m, std::uint8_t bit, int level) {
    Bytes out = m;
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(level ? (b | bit) : (b & ~bit));
    return out;
}

// m with [first, last] set to 0xFF.
inline Bytes BlankedAt(const Bytes& m, std::size_t first, std::size_t last) {
    Bytes out = m;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(last) + 1,
              0xFF);
    return out;
}

// size bytes of 0xFF with the master's [from, to) written at at.
inline Bytes Placed(const Bytes& m, std::size_t size, std::size_t at, std::size_t from, std::size_t to) {
    Bytes out(size, 0xFF);
    std::copy(m.begin() + static_cast<std::ptrdiff_t>(from), m.begin() + static_cast<std::ptrdiff_t>(to),
              out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

}  // namespace quorvel::test
