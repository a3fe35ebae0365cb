// SPDX-License-Identifier: MIT
// The images File New and Ok make, built without the editor: for the flow
// tests and the real sessions alike.
#pragma once

#include <gtest/gtest.h>

#include "files/config_file.hpp"
#include "image/image_builder.hpp"
#include "image/layout.hpp"

namespace quorvel::test {

// A fresh load of the code images that QUORVEL.ini in the current folder names.
inline EpromImage LoadedImage() {
    EpromImage image{};
    CodePaths paths;
    const AlertSink alert{[](std::string_view caption, std::string_view text, std::string_view, std::string_view) {
        ADD_FAILURE() << caption << ": " << text;
    }};
    EXPECT_EQ(LoadCodeImages(image, paths, alert), 1);
    return image;
}

// That load, then a build of plan.
inline EpromImage BuiltImage(const ChannelPlan& plan) {
    EpromImage image = LoadedImage();
    BuildImage(image, plan);
    return image;
}

}  // namespace quorvel::test
