// SPDX-License-Identifier: MIT
// Where the editor works when it is started: the current folder, or the
// configuration folder when only that one holds QUORVEL.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/start_folder.hpp"
#include "test_support.hpp"

namespace quorvel::qt_test {
namespace {

using app::ChooseStartFolder;
using app::StartEnvironment;

// Checks how the start folder is picked, using real files and a given environment. The table test
// builds a scratch tree for each row and compares the answer of ChooseStartFolder, where an empty
// string means staying put. The next test feeds plain strings to ConfigFolder, and the last runs
// EnterStartFolder on the process's own environment and current folder. The current folder belongs
// to the whole process, so a test that changes it puts it back before its scratch tree goes out of
// scope.
enum class Xdg { kUnset, kEmpty, kRelative, kSet };
enum class Chosen { kStay, kHomeConfig, kXdgConfig };

// One row: which of three places hold the ini file, how XDG_CONFIG_HOME is given, and the expected
// choice. The flags do not depend on xdg, so a row can plant a file in a folder that must be
// ignored.
struct Case {
    const char* what;
    bool current_has_ini;
    Xdg xdg;
    bool home_config_has_ini;  // $HOME/.config/quorvel/QUORVEL.ini
    bool xdg_config_has_ini;   // $XDG_CONFIG_HOME/quorvel/QUORVEL.ini
    Chosen chosen;
};

TEST(StartFolder, ChosenByWhereQuorvelIniIs) {
    const Case cases[] = {
        {"current folder has it: stays, XDG unset", true, Xdg::kUnset, true, true, Chosen::kStay},
        {"current folder has it: stays, XDG set", true, Xdg::kSet, true, true, Chosen::kStay},
        {"current folder has it: stays, XDG empty", true, Xdg::kEmpty, true, false, Chosen::kStay},
        {"current folder has it: stays, XDG relative", true, Xdg::kRelative, true, false, Chosen::kStay},
        {"XDG unset: home config", false, Xdg::kUnset, true, true, Chosen::kHomeConfig},
        {"XDG unset, home config has none", false, Xdg::kUnset, false, true, Chosen::kStay},
        {"XDG empty is ignored: home config", false, Xdg::kEmpty, true, false, Chosen::kHomeConfig},
        {"XDG empty, home config has none", false, Xdg::kEmpty, false, true, Chosen::kStay},
        {"XDG relative is ignored: home config", false, Xdg::kRelative, true, true, Chosen::kHomeConfig},
        {"XDG relative, home config has none", false, Xdg::kRelative, false, true, Chosen::kStay},
        {"XDG set: its folder", false, Xdg::kSet, true, true, Chosen::kXdgConfig},
        {"XDG set: its folder, not home's", false, Xdg::kSet, false, true, Chosen::kXdgConfig},
        {"XDG set, its folder has none: home's is not looked at", false, Xdg::kSet, true, false, Chosen::kStay},
        {"nowhere", false, Xdg::kUnset, false, false, Chosen::kStay},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path root(dir.path);
        const fs::path current = root / "work";
        const fs::path home = root / "home";
        const fs::path home_config = home / ".config" / "quorvel";
        const fs::path xdg = root / "xdg";
        const fs::path xdg_config = xdg / "quorvel";
        // All three folders exist in every row, so only the presence of the ini file can decide.
        for (const fs::path& p : {current, home_config, xdg_config}) fs::create_directories(p);
        if (c.current_has_ini) test::WriteAll((current / "QUORVEL.ini").string(), "x\n");
        if (c.home_config_has_ini) test::WriteAll((home_config / "QUORVEL.ini").string(), "x\n");
        if (c.xdg_config_has_ini) test::WriteAll((xdg_config / "QUORVEL.ini").string(), "x\n");
        // A relative XDG_CONFIG_HOME that would name a folder holding one, seen
        // from the current folder, as the program sees it.
        fs::create_directories(current / "rel" / "quorvel");
        test::WriteAll((current / "rel" / "quorvel" / "QUORVEL.ini").string(), "x\n");

        StartEnvironment env;
        env.home = home.string();
        switch (c.xdg) {
            // No value at all is a different input from the empty string below, though both should
            // lead to home's folder.
            case Xdg::kUnset: break;
            case Xdg::kEmpty: env.xdg_config_home = ""; break;
            // Resolved from work, "rel" would lead to the planted file; with no ini under home the
            // expected answer is still empty.
            case Xdg::kRelative: env.xdg_config_home = "rel"; break;
            case Xdg::kSet: env.xdg_config_home = xdg.string(); break;
        }
        std::string expected;
        if (c.chosen == Chosen::kHomeConfig) expected = home_config.string();
        if (c.chosen == Chosen::kXdgConfig) expected = xdg_config.string();

        const fs::path old = fs::current_path();
        fs::current_path(current);
        EXPECT_EQ(ChooseStartFolder(current.string(), env), expected);
        // EXPECT_EQ does not return on a mismatch, so the old folder is restored then too and the
        // next row starts from it.
        fs::current_path(old);
    }
}

TEST(StartFolder, WithoutAnAbsoluteHomeThereIsNoConfigFolder) {
    EXPECT_EQ(app::ConfigFolder({std::nullopt, std::nullopt}), "");
    // A relative home and an empty XDG value both count as absent, which leaves nothing to build a
    // path on.
    EXPECT_EQ(app::ConfigFolder({std::string("home"), std::string("")}), "");
    EXPECT_EQ(app::ConfigFolder({std::string("/h"), std::nullopt}), "/h/.config/quorvel");
    EXPECT_EQ(app::ConfigFolder({std::string("/h"), std::string("/x")}), "/x/quorvel");
}

// What the program's start does with it: the current folder becomes the
// configuration folder named by the environment.
TEST(StartFolder, ProgramStartEntersTheConfigFolder) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path config = fs::path(dir.path) / "xdg" / "quorvel";
    fs::create_directories(config);
    fs::create_directories(fs::path(dir.path) / "home");
    test::WriteAll((config / "QUORVEL.ini").string(), "x\n");
    const fs::path old = fs::current_path();
    // This folder holds no ini file, so the current folder cannot win and the configuration folder
    // is looked at.
    fs::current_path(fs::path(dir.path) / "home");
    // Copied into a string, because a later setenv may invalidate the pointer that getenv
    // returned.
    const std::string old_xdg = std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", (fs::path(dir.path) / "xdg").c_str(), 1);
    app::EnterStartFolder();
    // The system reports the current folder with symlinks resolved, so the expected path is made
    // canonical as well.
    EXPECT_EQ(fs::current_path(), fs::canonical(config));
    ::setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
    fs::current_path(old);
}

}  // namespace
}  // namespace quorvel::qt_test
