// SPDX-License-Identifier: MIT
// A chip read back from the programmer against its master: each classic
// fault made from a real image and named, and no fault named for plain
// damage.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "image/readback_check.hpp"
#include "readback_fixtures.hpp"

namespace quorvel {
namespace {

using test::AddressStuck;
using test::BlankedAt;
using test::Bytes;
using test::DataStuck;
using test::Master;
using test::Placed;

// The first data byte (not 0xFF) of the master at or after from.
std::size_t FirstData(const Bytes& m, std::size_t from) {
    while (m[from] == 0xFF) ++from;
    return from;
}

TEST(DiagnoseReadback, EachFaultOfARealImageIsNamed) {
    const Bytes& m = Master();
    ASSERT_EQ(m.size(), kImageSize);
    auto finding = [](ReadbackFault fault, std::function<void(ReadbackFinding&)> set = {}) {
        ReadbackFinding f{fault};
        if (set) set(f);
        return f;
    };
    auto line = [&](int k, int level) {
        return finding(ReadbackFault::kAddressLine, [=](ReadbackFinding& f) {
            f.line = k;
            f.level = level;
        });
    };
    auto bit = [&](int k, int level) {
        return finding(ReadbackFault::kDataBit, [=](ReadbackFinding& f) {
            f.line = k;
            f.level = level;
        });
    };
    auto offset = [&](std::int64_t o, std::size_t first, std::size_t last, bool whole) {
        return finding(ReadbackFault::kOffset, [=](ReadbackFinding& f) {
            f.offset = o;
            f.first = first;
            f.last = last;
            f.whole = whole;
        });
    };
    auto blank_run = [&](std::size_t first, std::size_t last, bool to_end) {
        return finding(ReadbackFault::kPartlyBlank, [=](ReadbackFinding& f) {
            f.first = first;
            f.last = last;
            f.to_end = to_end;
        });
    };
    // A block of 0x0400 bytes inside the modulation tables, which hold no 0xFF.
    const std::size_t block = 0x2800;
    // Fifteen data bytes lost: the most that is still damage, not a block.
    const std::size_t few = FirstData(m, 0x2000);
    Bytes a14_and_one = AddressStuck(m, 0x4000, 0);
    a14_and_one[0x1234] ^= 0x01;
    // A 32 KB part read as a 64 KB one: the image at both halves.
    Bytes twice = Placed(m, 0x10000, 0x8000, 0, kImageSize);
    std::copy(m.begin(), m.end(), twice.begin());
    const struct {
        const char* name;
        Bytes readback;
        std::vector<ReadbackFinding> want;
    } cases[] = {
        {"the correct read-back", m, {}},
        {"a blank chip", Bytes(kImageSize, 0xFF), {finding(ReadbackFault::kBlank)}},
        {"programming stopped at 0x6000", BlankedAt(m, 0x6000, 0x7FFF), {blank_run(0x6000, 0x7FFF, true)}},
        {"a block left blank", BlankedAt(m, block, block + 0x3FF), {blank_run(block, block + 0x3FF, false)}},
        {"fifteen bytes blanked", BlankedAt(m, few, few + 14), {}},
        {"A14 stuck at 0", AddressStuck(m, 0x4000, 0), {line(14, 0)}},
        {"A14 stuck at 1", AddressStuck(m, 0x4000, 1), {line(14, 1)}},
        {"A13 stuck at 0", AddressStuck(m, 0x2000, 0), {line(13, 0)}},
        {"A13 stuck at 1", AddressStuck(m, 0x2000, 1), {line(13, 1)}},
        {"A8 stuck at 1", AddressStuck(m, 0x0100, 1), {line(8, 1)}},
        {"A0 stuck at 0", AddressStuck(m, 0x0001, 0), {line(0, 0)}},
        {"A0 stuck at 1", AddressStuck(m, 0x0001, 1), {line(0, 1)}},
        {"A14 stuck and one byte more wrong", a14_and_one, {}},
        {"D0 stuck at 0", DataStuck(m, 0x01, 0), {bit(0, 0)}},
        {"D7 stuck at 1", DataStuck(m, 0x80, 1), {bit(7, 1)}},
        {"D3 stuck at 1", DataStuck(m, 0x08, 1), {bit(3, 1)}},
        {"shifted up by 0x4000", Placed(m, kImageSize, 0x4000, 0, 0x4000), {offset(0x4000, 0, 0x3FFF, false)}},
        {"shifted down by 0x4000",
         Placed(m, kImageSize, 0, 0x4000, kImageSize),
         {offset(-0x4000, 0x4000, 0x7FFF, false)}},
        {"a 64 KB dump with the image at 0x8000",
         Placed(m, 0x10000, 0x8000, 0, kImageSize),
         {offset(0x8000, 0, 0x7FFF, true)}},
        {"the image twice in 64 KB", twice, {offset(0, 0, 0x7FFF, true), offset(0x8000, 0, 0x7FFF, true)}},
        {"a 16 KB read: the lower half", Bytes(m.begin(), m.begin() + 0x4000), {offset(0, 0, 0x3FFF, false)}},
        // Less than a quarter of the master is too little to tell a moved image.
        {"a 64 KB dump ending in the master's first 4 KB", Placed(m, 0x10000, 0xF000, 0, 0x1000), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& readback = c.readback;
        const std::vector<ReadbackFinding>& want = c.want;
        const std::vector<ReadbackFinding> got = DiagnoseReadback(m, readback);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].fault, want[i].fault);
            EXPECT_EQ(got[i].line, want[i].line);
            EXPECT_EQ(got[i].level, want[i].level);
            EXPECT_EQ(got[i].offset, want[i].offset);
            EXPECT_EQ(got[i].whole, want[i].whole);
            if (want[i].fault == ReadbackFault::kPartlyBlank || want[i].fault == ReadbackFault::kOffset) {
                EXPECT_EQ(got[i].first, want[i].first);
                EXPECT_EQ(got[i].last, want[i].last);
                EXPECT_EQ(got[i].to_end, want[i].to_end);
            }
            // The counts are of the bytes that really differ.
            if (want[i].fault == ReadbackFault::kAddressLine || want[i].fault == ReadbackFault::kDataBit) {
                std::size_t differ = 0;
                for (std::size_t a = 0; a < m.size(); ++a) differ += m[a] != readback[a];
                EXPECT_EQ(got[i].count, differ);
            }
        }
    }
}

// One byte damaged anywhere, to any other value, is only a difference: no
// stuck line or bit, blank block or offset explains it.
TEST(DiagnoseReadback, NoFaultForOneDamagedByte) {
    const Bytes& m = Master();
    std::mt19937 random(20261225);
    std::uniform_int_distribution<std::size_t> address(0, m.size() - 1);
    std::uniform_int_distribution<int> change(1, 255);
    for (int i = 0; i < 1000; ++i) {
        Bytes readback = m;
        const std::size_t a = address(random);
        readback[a] = static_cast<std::uint8_t>(readback[a] ^ change(random));
        const std::vector<ReadbackFinding> got = DiagnoseReadback(m, readback);
        EXPECT_TRUE(got.empty()) << "byte " << a << " from " << int{m[a]} << " to " << int{readback[a]} << ": "
                                 << got.size() << " finding(s), the first of kind "
                                 << static_cast<int>(got.empty() ? -1 : static_cast<int>(got[0].fault));
    }
}

}  // namespace
}  // namespace quorvel
