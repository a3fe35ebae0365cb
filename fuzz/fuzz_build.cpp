// SPDX-License-Identifier: MIT
// The whole build on plans made of any bit patterns (the range check off):
// no undefined behaviour for any double, nothing written outside the tables,
// every slot a NUL-terminated text of at most seven characters.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/image_builder.hpp"

#include "fuzz_check.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ChannelPlan plan;
    std::size_t pos = 0;
    auto take = [&](void* out, std::size_t n) {
        std::memset(out, 0, n);
        const std::size_t got = std::min(n, size - pos);
        std::memcpy(out, data + pos, got);
        pos += got;
    };
    for (auto* records : {&plan.memory, &plan.tuneup}) {
        for (ChannelRecord& rec : *records) {
            take(&rec.tx, sizeof rec.tx);
            take(&rec.rx, sizeof rec.rx);
            take(&rec.rc, sizeof rec.rc);
        }
    }
    EpromImage image;
    image.fill(0x5A);
    BuildImage(image, plan);
    for (std::size_t i = 0; i < kImageSize; ++i) {
        const std::size_t in_half = i % kHalfSize;
        const bool generated = in_half >= kTableBlockOffset && in_half < kTableBlockOffset + kTableBlockSize;
        FUZZ_CHECK(generated || image[i] == 0x5A);
    }
    for (std::size_t half : {kModemHalf, kTuneupHalf}) {
        for (std::size_t n = 0; n < kChannelCount; ++n) {
            for (std::size_t slot : {kTxSlot, kRxSlot, kRcSlot}) {
                const std::size_t at = TextSlotOffset(half, n, slot);
                const void* nul = std::memchr(image.data() + at, 0, kSlotSize);
                FUZZ_CHECK(nul != nullptr);
                for (auto* p = static_cast<const std::uint8_t*>(nul) + 1; p < image.data() + at + kSlotSize; ++p) {
                    FUZZ_CHECK(*p == 0xFF);
                }
            }
        }
    }
    return 0;
}
