// SPDX-License-Identifier: MIT
// A save from the editor that put the file in place but could not make the
// replacement durable (its folder not synced): the user is told what was
// done and what was not, and the document counts as saved.
#include "flow_support.hpp"

namespace quorvel::flows {
namespace {

int SyncFails(const SaveTarget&) { return EIO; }

TEST_F(FlowTest, ASaveWhoseFolderCannotBeSyncedSaysSoAndIsSaved) {
    const std::string path = SavedSample("radio.bin");
    const auto old = test::ReadAll(path);
    test::WriteAll(dir.Path("modem.bin"), test::Pattern(8192, 41));  // so the reloaded image differs
    app->file_ops.sync_folder = SyncFails;
    // Open, reload the code images (Update FPGA) so that the document changes, Save, Exit.
    script().actions = {sc::Menu(kCmdOpen), sc::Menu(kCmdSave), sc::Menu(kCmdExit)};
    script().choosers = {sc::Pick(path)};
    script().dialogs = {{sc::Tick(kUpdateFpgaBox, true), sc::Press(platform::kIdOk)}};
    script().answers = {platform::kIdOk};
    EXPECT_EQ(Run(), 0);
    const std::vector<std::uint8_t> now = test::ReadAll(path);
    EXPECT_NE(now, old);
    EXPECT_EQ(now, std::vector<std::uint8_t>(app->image.begin(), app->image.end()));
    EXPECT_EQ(app->doc.modified, 0);
    const auto boxes = sc::Calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "MessageBox ''" + path + "' was written, but its folder '" + dir.path +
                            "' could not be synced to the disk (" + SystemErrorText(EIO) +
                            "), so the new file may not survive a power cut yet' caption 'Save' style 0x0030 -> 1");
}

}  // namespace
}  // namespace quorvel::flows
