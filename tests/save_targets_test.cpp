// SPDX-License-Identifier: MIT
// Targets of a save at the edge of what the system accepts: a path as long
// as the system takes for the file itself, and a folder that may be written
// but not listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_test_support.hpp"
#include "files/file_io.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ListDir;
using test::Pattern;
using test::ReadAll;
using test::TempDir;
using Names = std::vector<std::string>;

// Folders under dir, then the short name "r.bin" in the last, making a path
// of length characters (a temporary name beside it is longer than the
// target's own); each folder's name stays within what a file system allows
// for one name.
std::string PathOfLength(const TempDir& dir, std::size_t length) {
    const std::string name = "r.bin";
    std::string path = dir.path;
    while (path.size() + 1 + 200 + 1 + name.size() < length) {
        path += "/" + std::string(200, 'd');
        if (!test::MakeDir(path)) return {};
    }
    path += "/" + std::string(length - path.size() - 1 - name.size() - 1, 'e');
    if (!test::MakeDir(path)) return {};
    return path + "/" + name;
}

// The longest path the system takes for a file (PATH_MAX less its NUL on
// Linux), and on Windows one past the 260 characters of the old limit.
TEST(SaveTargets, ALongPathTheSystemTakesIsSavedAndReplaced) {
    const std::size_t length = QUORVEL_POSIX_OR_WINDOWS(4095, 300);
    TempDir dir;
    const std::string target = PathOfLength(dir, length);
    ASSERT_EQ(target.size(), length);
    for (std::uint8_t round : {1, 2}) {
        SCOPED_TRACE(round == 1 ? "new" : "replaced");
        const auto bytes = Pattern(32768, round);
        IoResult r;
        ASSERT_EQ(WriteFileSafely(target, bytes, &r), 1) << r.Reason();
        EXPECT_EQ(r.warning, "");
        EXPECT_EQ(ReadAll(target), bytes);
        const std::string folder = target.substr(0, target.rfind('/'));
        EXPECT_EQ(ListDir(folder), Names{target.substr(folder.size() + 1)});
    }
}

struct Unlisted {
    std::string path;
    IoResult r;
    int ok = 0;
};
int SaveIntoUnlistedFolder(void* arg) {
    auto& u = *static_cast<Unlisted*>(arg);
    u.ok = WriteFileSafely(u.path, Pattern(32768, 3), &u.r);
    // What the parent must see, told by the exit status: 1 written with the
    // warning, 2 written without it, 3 refused.
    if (!u.ok) return 3;
    return u.r.warning.find("could not be synced") != std::string::npos ? 1 : 2;
}

// A folder its user may write but not list (mode 0300) cannot be opened to
// be synced: the new file is in place all the same, and the save says it is
// done, with a warning that names what could not be done.
TEST(SaveTargets, AFolderThatCannotBeListedTakesTheSaveWithAWarning) {
    QUORVEL_LINUX_ONLY("folder permission bits");
    TempDir dir;
    const std::string folder = dir.Path("drop");
    ASSERT_TRUE(test::MakeDir(folder));
    Unlisted u{folder + "/radio.bin", {}, 0};
    int status;
    if (test::IsRoot()) {
        // Root may list any folder: the save runs as another user.
        ASSERT_TRUE(test::SetOwner(folder, test::kNobody, test::kNobody));
        ASSERT_TRUE(test::SetMode(dir.path, 0755));
        ASSERT_TRUE(test::SetMode(folder, 0300));
        status = test::InChild(SaveIntoUnlistedFolder, &u, 10, test::kNobody, test::kNobody);
        ASSERT_NE(status, 255) << "could not become the user nobody";
    } else {
        ASSERT_TRUE(test::SetMode(folder, 0300));
        status = SaveIntoUnlistedFolder(&u);
    }
    ASSERT_TRUE(test::SetMode(folder, 0755));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadAll(u.path), Pattern(32768, 3));
    EXPECT_EQ(ListDir(folder), Names{"radio.bin"});
}

}  // namespace
}  // namespace quorvel
