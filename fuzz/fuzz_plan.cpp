// SPDX-License-Identifier: MIT
// Plan files in both layouts; a plan that reads is built.
#include <cmath>
#include <string_view>

#include "files/plan_file.hpp"
#include "image/image_builder.hpp"
#include "image/text_values.hpp"

#include "fuzz_check.hpp"

using namespace quorvel;

namespace {

// A frequency kept from a plan is the dialog's value of the whole text kept with it.
void CheckFrequency(const std::string& text, double mhz) {
    std::size_t used = 0;
    const double value = DecimalValue(text, &used);
    FUZZ_CHECK(!text.empty() && text.size() <= kFieldMaxLength && used == text.size());
    FUZZ_CHECK(value == mhz && std::signbit(value) == std::signbit(mhz));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int csv = 0; csv < 2; ++csv) {
        PlanFile plan;
        std::string error;
        const int ok = csv ? ParsePlanCsv(text, plan, error) : ParsePlanText(text, plan, error);
        FUZZ_CHECK(ok ? error.empty() : !error.empty());
        if (ok) {
            for (std::size_t i = 0; i < kChannelCount; ++i) {
                const auto& texts = plan.texts[i];
                CheckFrequency(texts[0], plan.plan.memory[i].tx);
                CheckFrequency(texts[1], plan.plan.memory[i].rx);
                CheckFrequency(texts[3], plan.plan.tuneup[i].tx);
                FUZZ_CHECK(plan.plan.tuneup[i].rx == plan.plan.tuneup[i].tx && plan.plan.tuneup[i].rc == 0);
                std::size_t used = 0;
                const std::int32_t rc = IntegerValue(texts[2], &used);
                FUZZ_CHECK(!texts[2].empty() && used == texts[2].size() && rc >= kPlanRcMin && rc <= kPlanRcMax);
                FUZZ_CHECK(RcCodeValue(texts[2]) == plan.plan.memory[i].rc);
            }
            EpromImage image{};
            BuildImage(image, plan.plan);
        }
    }
    return 0;
}
