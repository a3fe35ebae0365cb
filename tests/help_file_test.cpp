// SPDX-License-Identifier: MIT
// Where the help file is looked for, on either system, and the message that
// names every place when it is found at none. Shared by the Qt and the Win32
// backend, so both systems' rules are held here, on any system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/help_file.hpp"

namespace quorvel::platform::help {
namespace {

using Places = std::vector<std::string>;

TEST(HelpFile, PlacesFollowTheFoldersOrAnAbsoluteName) {
    const Places two = HelpFolders("", "/opt/q/bin", "/opt/q/share/quorvel");
    const Places win = HelpFolders("", "C:\\Q", "C:\\share\\quorvel");
    const struct {
        const char* what;
        std::string file;
        Places folders;
        HelpSystem system;
        Places expected;
    } cases[] = {
        {"beside the program, then the data folder",
         "quorvel.hlp",
         two,
         HelpSystem::kPosix,
         {"/opt/q/bin/quorvel.hlp", "/opt/q/share/quorvel/quorvel.hlp"}},
        {"the forced folder alone",
         "quorvel.hlp",
         HelpFolders("/h", "/opt/q/bin", "/x"),
         HelpSystem::kPosix,
         {"/h/quorvel.hlp"}},
        {"a folder's own separator is not doubled", "q.hlp", {"/h/", "/"}, HelpSystem::kPosix, {"/h/q.hlp", "/q.hlp"}},
        {"an absolute name as it is", "/usr/share/q.hlp", two, HelpSystem::kPosix, {"/usr/share/q.hlp"}},
        {"a relative name with a folder in it", "sub/q.hlp", {"/h"}, HelpSystem::kPosix, {"/h/sub/q.hlp"}},
        {"a backslash is a name's character on POSIX", "\\\\x\\q.hlp", {"/h"}, HelpSystem::kPosix, {"/h/\\\\x\\q.hlp"}},
        {"a drive letter is no root on POSIX", "C:\\q.hlp", {"/h"}, HelpSystem::kPosix, {"/h/C:\\q.hlp"}},
        {"Windows: joined by a backslash",
         "quorvel.hlp",
         win,
         HelpSystem::kWindows,
         {"C:\\Q\\quorvel.hlp", "C:\\share\\quorvel\\quorvel.hlp"}},
        {"Windows: either separator ends a folder",
         "q.hlp",
         {"C:\\h\\", "D:/h/"},
         HelpSystem::kWindows,
         {"C:\\h\\q.hlp", "D:/h/q.hlp"}},
        {"Windows: a drive's root", "D:\\help\\q.hlp", win, HelpSystem::kWindows, {"D:\\help\\q.hlp"}},
        {"Windows: a drive's root with a slash", "D:/q.hlp", win, HelpSystem::kWindows, {"D:/q.hlp"}},
        {"Windows: a share", "\\\\server\\share\\q.hlp", win, HelpSystem::kWindows, {"\\\\server\\share\\q.hlp"}},
        {"Windows: a long path", "\\\\?\\C:\\q.hlp", win, HelpSystem::kWindows, {"\\\\?\\C:\\q.hlp"}},
        {"Windows: a drive without its root is relative",
         "C:q.hlp",
         {"C:\\h"},
         HelpSystem::kWindows,
         {"C:\\h\\C:q.hlp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HelpFilePlaces(c.file, c.folders, c.system), c.expected);
    }
}

TEST(HelpFile, OpensTheFirstPlaceThatOpensElseNamesEveryPlaceWithItsReason) {
    Places asked;
    const auto open_at = [&](const std::string& good) {
        return [&asked, good](const std::string& place) {
            asked.push_back(place);
            return place == good ? std::string() : "no such file (" + place + ")";
        };
    };
    const Places places = {"/a/q.hlp", "/b/q.hlp", "/c/q.hlp"};

    EXPECT_EQ(OpenHelpFile("q.hlp", places, open_at("/b/q.hlp")), "");
    EXPECT_EQ(asked, (Places{"/a/q.hlp", "/b/q.hlp"})) << "a place after the one shown was tried";

    asked.clear();
    EXPECT_EQ(OpenHelpFile("q.hlp", places, open_at("none")),
              "The help file q.hlp could not be opened.\n\nLooked for it here:\n"
              "/a/q.hlp: no such file (/a/q.hlp)\n/b/q.hlp: no such file (/b/q.hlp)\n"
              "/c/q.hlp: no such file (/c/q.hlp)");
    EXPECT_EQ(asked, places);
}

}  // namespace
}  // namespace quorvel::platform::help
