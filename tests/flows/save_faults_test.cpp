// SPDX-License-Identifier: MIT
// A save from the editor with each of its file calls failing in turn.
#include <cerrno>

#include "fault_injection.hpp"
#include "flow_support.hpp"

namespace quorvel::flows {
namespace {

using platform::kIdYes;

// What each failing call fails with, and the reason the box gives for it.
struct Fault {
    int error;
    std::string reason;
};
std::vector<Fault> Faults() {
    return {{test::kDiskFull, test::SystemText(test::kDiskFull)},
            {test::kAccessDenied, test::SystemText(test::kAccessDenied)}};
}

class SaveFaultTest : public FlowTest {
protected:
    // Open radio.bin, reload its code images (Update FPGA) so that the
    // document changes, then Save unless `save` is false, then Exit.
    void RunSession(bool save, const FileOps& ops) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        app->file_ops = ops;
        script().actions = {sc::Menu(kCmdOpen)};
        if (save) script().actions.push_back(sc::Menu(kCmdSave));
        script().actions.push_back(sc::Menu(kCmdExit));
        script().choosers = {sc::Pick(path)};
        script().dialogs = {{sc::Tick(kUpdateFpgaBox, true), sc::Press(platform::kIdOk)}};
        // A failed save's message box, then the question of Exit.
        script().answers = save ? std::deque<int>{platform::kIdOk, kIdYes} : std::deque<int>{kIdYes};
        EXPECT_EQ(Run(), 0);
    }
    std::string path;
};

TEST_F(SaveFaultTest, EveryFailingCallIsShownAndKeepsTheFlag) {
    path = SavedSample("radio.bin");
    const auto old = test::ReadAll(path);
    test::WriteAll(dir.Path("modem.bin"), test::Pattern(8192, 41));  // so the reloaded image differs

    // The calls that come before the save, counted once without a fault.
    RunSession(false, test::FaultyFileOps({}));
    const int before_save = test::CallsMade();
    const std::vector<std::uint8_t> fresh(app->image.begin(), app->image.end());
    ASSERT_NE(fresh, old);

    for (const Fault& fault : Faults()) {
        SCOPED_TRACE(fault.reason);
        int tried = 0;
        int failures_shown = 0;
        for (int n = before_save + 1;; ++n) {
            test::WriteAll(path, old);
            RunSession(true, test::FaultyFileOps({n, fault.error, false}));
            const auto now = test::ReadAll(path);
            const auto boxes =
                sc::Calls("MessageBox 'Could not save " + path + ":\n" + fault.reason + "' caption 'Save'");
            if (!test::FaultHappened()) {
                EXPECT_EQ(now, fresh);
                EXPECT_TRUE(boxes.empty());
                EXPECT_EQ(app->doc.modified, 0);
                break;
            }
            ++tried;
            // Told exactly when the save failed; the flag stays set until the bytes are safe.
            const bool failed = !boxes.empty();
            EXPECT_LE(boxes.size(), 1u) << "call " << n;
            EXPECT_EQ(app->doc.modified, failed ? 1 : 0) << "call " << n << " (" << test::FailedCall() << ")";
            if (failed) {
                EXPECT_TRUE(now == old || now == fresh) << "call " << n;
            } else {
                // A failed close of the synced directory (on Windows: of the
                // handle the target was only looked at through) changes nothing.
                EXPECT_EQ(now, fresh) << "call " << n << " (" << test::FailedCall() << ")";
            }
            failures_shown += failed;
            EXPECT_EQ(test::ListDir(dir.path),
                      (std::vector<std::string>{"QUORVEL.ini", "modem.bin", "radio.bin", "tuneup.bin"}))
                << "call " << n;
            ASSERT_LT(n, before_save + 50);
        }
        EXPECT_GE(failures_shown, 5);
        std::printf("editor save, %s: %d injected failures, %d shown\n", fault.reason.c_str(), tried, failures_shown);
    }
}

}  // namespace
}  // namespace quorvel::flows
