// SPDX-License-Identifier: MIT
// What verify and show find in an image, apart from how they print it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "files/plan_rows.hpp"
#include "image/divider_search.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

using Json = nlohmann::ordered_json;

std::string HexOffset(std::size_t offset);

// One thing verify found.
struct Finding {
    std::string text;  // one line for people
    Json json;         // the same for scripts
};

// Everything in which image (read as `read` tells) is not what the builder
// makes from the plan it carries. Without with_json each finding's json is
// left null.
std::vector<Finding> VerifyFindings(const EpromImage& image, const IoResult& read, bool with_json = true);

}  // namespace quorvel::cli
