// SPDX-License-Identifier: MIT
// A fixture for the editor's flows: the program run against the scripted
// backend in a scratch directory that holds the example configuration and
// code images.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/main_window.hpp"
#include "files/config_file.hpp"
#include "image/image_builder.hpp"
#include "image/text_values.hpp"
#include "platform/scripted/scripted_platform.hpp"
#include "resources/resources.hpp"
#include "file_test_support.hpp"
#include "image_fixtures.hpp"
#include "test_support.hpp"

namespace quorvel::flows {

namespace sc = platform::scripted;
using namespace resources;

// A path of the file system from a name in UTF-8, as the program keeps names
// (on Windows a narrow name would be read in the ANSI code page).
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::vector<std::uint8_t> ExampleFile(const std::string& name) {
    return test::ReadAll(std::string(QUORVEL_EXAMPLES_DIR) + "/" + name);
}

// One plan as the user types it: every memory channel and tune-up field.
struct TypedPlan {
    std::string tx[8], rx[8], rc[8], tune[8];
};

inline TypedPlan SamplePlan() {
    TypedPlan p;
    const char* tx[8] = {"28.000", "28.500", "29.000", "29.250", "29.500", "29.750", "30.000", "28.125"};
    const char* rx[8] = {"28.000", "28.525", "29.000", "28.750", "29.500", "29.125", "30.000", "29.875"};
    const char* rc[8] = {"1", "5", "12", "17", "23", "30", "34", "35"};
    const char* tune[8] = {"28.000", "28.500", "29.000", "29.250", "29.500", "29.750", "30.000", "29.100"};
    for (int i = 0; i < 8; ++i) p.tx[i] = tx[i], p.rx[i] = rx[i], p.rc[i] = rc[i], p.tune[i] = tune[i];
    return p;
}

inline std::vector<sc::DialogStep> TypeAll(const TypedPlan& p) {
    std::vector<sc::DialogStep> steps;
    for (int i = 0; i < 8; ++i) {
        steps.push_back(sc::Type(kTxFieldBase + 3 * i, p.tx[i]));
        steps.push_back(sc::Type(kRxFieldBase + 3 * i, p.rx[i]));
        steps.push_back(sc::Type(kRcFieldBase + 3 * i, p.rc[i]));
        steps.push_back(sc::Type(kTuneupFieldBase + i, p.tune[i]));
    }
    return steps;
}

inline std::vector<sc::DialogStep> Then(std::vector<sc::DialogStep> steps, std::vector<sc::DialogStep> more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

inline ChannelPlan PlanOf(const TypedPlan& p);

// The reason a message box gives for a failed file call, in the program's
// own words (test::SystemText gives the system's, for the codes of
// file_test_support.hpp).
inline std::string SystemReason(int code) { return SystemErrorText(code); }

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override { sc::Reset(); }
    void TearDown() override {
        if (expect_no_problems && !sc::Problems().empty()) ADD_FAILURE() << sc::Problems().front();
    }

    sc::Script& script() { return sc::CurrentScript(); }

    // Runs the program through the script; returns its exit code.
    int Run() { return app::RunProgram(*app); }

    // The image a New with this plan and Ok must give: a fresh load of the
    // example code images, then a build.
    EpromImage Expected(const ChannelPlan& plan) { return test::BuiltImage(plan); }
    EpromImage FreshImage() { return test::LoadedImage(); }

    // A saved image built from the sample plan, at path.
    std::string SavedSample(const std::string& name) {
        EpromImage image = Expected(PlanOf(SamplePlan()));
        test::WriteAll(dir.Path(name), std::vector<std::uint8_t>(image.begin(), image.end()));
        return dir.Path(name);
    }

    test::TempDir dir;
    test::WorkIn work{dir, QUORVEL_EXAMPLES_DIR, {"QUORVEL.ini", "modem.bin", "tuneup.bin"}};
    std::unique_ptr<EditorState> app = std::make_unique<EditorState>();
    bool expect_no_problems = true;
};

inline ChannelPlan PlanOf(const TypedPlan& p) {
    ChannelPlan plan;
    for (int i = 0; i < 8; ++i) {
        plan.memory[i] = {DecimalValue(p.tx[i]), DecimalValue(p.rx[i]), RcCodeValue(p.rc[i])};
        plan.tuneup[i] = {DecimalValue(p.tune[i]), DecimalValue(p.tune[i]), 0};
    }
    return plan;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace quorvel::flows
