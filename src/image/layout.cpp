// SPDX-License-Identifier: MIT
#include "image/layout.hpp"

#include <algorithm>

namespace quorvel {

std::string SlotText(const EpromImage& image, std::size_t offset) {
    if (offset >= image.size()) return {};
    const std::size_t end = std::min(offset + kSlotSize, image.size());
    std::size_t stop = offset;
    while (stop < end && image[stop] != 0) ++stop;
    return std::string(reinterpret_cast<const char*>(image.data() + offset), stop - offset);
}

}  // namespace quorvel
