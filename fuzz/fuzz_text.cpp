// SPDX-License-Identifier: MIT
// The two field conversions and the slot texts on any text.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "image/text_values.hpp"

#include "fuzz_check.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t used = 0;
    const double value = DecimalValue(text, &used);
    FUZZ_CHECK(used <= text.size());
    IntegerValue(text, &used);
    FUZZ_CHECK(used <= text.size());
    const std::string slot = FrequencyText(value);
    FUZZ_CHECK(!slot.empty() && slot.size() <= 7);
    // A slot's text reads back as a finite value for every finite value.
    FUZZ_CHECK(!std::isfinite(value) || std::fabs(value) >= 1e308 || std::isfinite(DecimalValue(slot)));
    FUZZ_CHECK(RcCodeText(RcCodeValue(text)).size() <= 7);
    return 0;
}
