// Plan files in both layouts; a plan that reads is built.
#include <string_view>

#include "files/plan_file.hpp"
#include "image/image_builder.hpp"

#include "fuzz_check.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int csv = 0; csv < 2; ++csv) {
        PlanFile plan;
        std::string error;
        const int ok = csv ? ParsePlanCsv(text, plan, error) : ParsePlanText(text, plan, error);
        if (ok) {
            EpromImage image{};
            BuildImage(image, plan.plan);
        }
    }
    return 0;
}
