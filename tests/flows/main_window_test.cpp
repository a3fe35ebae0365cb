// SPDX-License-Identifier: MIT
// Program start, the main window and the File menu's flows.
#include "flow_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "quorvel/build_config.hpp"

namespace quorvel::flows {
namespace {

using platform::kIdNo;
using platform::kIdYes;

// Compares the whole transcript of a start followed by Exit, so a missing, extra or reordered
// platform call fails as well as a wrong one. The window's size follows the screen: two thirds of
// its width and a third of its height, with the fraction dropped. A screen of 640 by 480 gives 640
// * 2 / 3 = 426 and 480 / 3 = 160, and one 1024 wide gives 682.
TEST_F(FlowTest, StartsWithTheDocumentItemsGrayedAndAnEmptyPlan) {
    const struct {
        int screen_w, screen_h;
        const char* size;
    } screens[] = {{640, 480, "426x160"}, {800, 600, "533x200"}, {1024, 768, "682x256"}};
    for (const auto& s : screens) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        app->plan.memory[3].tx = 99.0;  // the start-up resets the memory channels
        script().screen_width = s.screen_w;
        script().screen_height = s.screen_h;
        script().actions = {sc::Menu(kCmdExit)};
        EXPECT_EQ(Run(), 0);
        const std::vector<std::string> expected = {
            "RegisterWindowClass QUORVEL",
            std::string("CreateMainWindow QUORVEL 'VORNAX 56KB RF Modem EPROM Editor' at default,default size ") +
                s.size,
            "EnableMenuItem 103 grayed",
            "EnableMenuItem 104 grayed",
            "EnableMenuItem 107 grayed",
            "ShowWindow",
            "UpdateWindow",
            "RunMessageLoop",
            "DestroyWindow",  // modified 0: no question
            "WinHelp quit",
            "PostQuitMessage 0",
        };
        EXPECT_EQ(sc::Transcript(), expected) << s.size;
        EXPECT_EQ(app->plan.memory[3].tx, 0.0);
        EXPECT_EQ(app->image, EpromImage{});
        EXPECT_EQ(app->doc.current_file_name, "");
    }
}

TEST_F(FlowTest, RegistrationOrCreationFailureEndsWithZero) {
    script().fail_register = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(sc::Calls("CreateMainWindow").empty());
    // Reset also clears the script, so fail_register no longer holds. With it still set the second
    // run would stop at the registration, and the check on ShowWindow would pass without the
    // creation being tried.
    sc::Reset();
    script().fail_create_window = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(sc::Calls("ShowWindow").empty());
}

TEST_F(FlowTest, AboutHelpAndUnknownCommands) {
    script().actions = {sc::Menu(kCmdAbout), sc::Menu(kCmdHelp), sc::StrayCommand(999), sc::Menu(kCmdExit)};
    EXPECT_EQ(Run(), 0);
    const std::string about = std::string("MessageBox 'VORNAX 56KB RF Modem EPROM Editor\n") +
                              std::string(build_config::kAboutLine1) + "\n" + std::string(build_config::kAboutLine2) +
                              "\n' caption 'About Quorvel' style 0x0040 -> 1";
    EXPECT_EQ(sc::Calls("MessageBox"), std::vector<std::string>{about});
    EXPECT_EQ(sc::Calls("WinHelp"),
              (std::vector<std::string>{"WinHelp 'quorvel.hlp' index", "WinHelp quit (closes the help window)"}));
}

// Follows one plan from the typed fields into the image and on to the disk, where the file must
// hold the same bytes as the image in memory.
TEST_F(FlowTest, NewTypeOkBuildsTheImage) {
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdSave), sc::Menu(kCmdExit)};
    script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdOk)})};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(app->image, Expected(PlanOf(SamplePlan())));
    EXPECT_EQ(app->doc.current_file_name, "NONAME.BIN");
    // The save cleared the modified flag, so Exit did not ask.
    EXPECT_EQ(app->doc.modified, 0);
    EXPECT_TRUE(sc::Calls("MessageBox").empty());
    const auto saved = test::ReadAll(dir.Path("NONAME.BIN"));
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), app->image.begin()));
    EXPECT_EQ(saved.size(), kImageSize);
    EXPECT_FALSE(sc::MenuItemGrayed(kCmdSave));
    // New grays the items first and enables them at its end.
    const auto menu = sc::Calls("EnableMenuItem");
    // Three items in three rounds: entries 0 to 2 gray them at the start, 3 to 5 gray them again
    // when New begins, and 6 to 8 enable them when it ends. So entry 3 is New's first call and
    // entry 8 its last. The assertion stops the test here because the indexes below need all nine.
    ASSERT_EQ(menu.size(), 9u);
    EXPECT_EQ(menu[3], "EnableMenuItem 103 grayed");
    EXPECT_EQ(menu[8], "EnableMenuItem 107 enabled");
    ASSERT_EQ(sc::Dialogs().size(), 1u);
    // The dialog's parameter tells its two uses apart: New passes 1, while Open passes 0, as its
    // own test checks.
    EXPECT_EQ(sc::Dialogs()[0].param, 1);
}

// Cancel drops the typed plan but does not undo New: the image is the fresh one, the name is
// NONAME.BIN and the items are enabled. The flag stays 0, so Exit has no question to ask and the
// script needs no answer.
TEST_F(FlowTest, NewCancelledBuildsNothing) {
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
    script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdCancel)})};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(app->image, FreshImage());
    EXPECT_EQ(app->plan.memory[0].tx, 0.0);
    EXPECT_EQ(app->doc.modified, 0);
    EXPECT_EQ(app->doc.current_file_name, "NONAME.BIN");
    EXPECT_FALSE(sc::MenuItemGrayed(kCmdSaveAs));
}

TEST_F(FlowTest, NewWithoutConfigurationFileStillOpensTheDialog) {
    ASSERT_EQ(std::remove("QUORVEL.ini"), 0);
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
    script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdOk)})};
    // Answers are used in order: OK goes to the File Not Found box, Yes to the question of Exit,
    // which comes because the accepted plan set the modified flag.
    script().answers = {platform::kIdOk, kIdYes};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sc::Calls("MessageBeep"), std::vector<std::string>{"MessageBeep 0xffffffff"});
    ASSERT_EQ(sc::Calls("MessageBox").size(), 2u);
    EXPECT_EQ(sc::Calls("MessageBox")[0], "MessageBox 'QUORVEL.ini' caption 'File Not Found' style 0x0000 -> 1");
    // No code image was loaded, so both code areas, the one at 0 and the one at kTuneupHalf, must
    // still hold 0xFF, the value of an erased EPROM byte. ASSERT stops at the first wrong byte
    // instead of reporting each one.
    for (std::size_t i = 0; i < kCodeSize; ++i) {
        ASSERT_EQ(app->image[i], 0xFF) << i;
        ASSERT_EQ(app->image[kTuneupHalf + i], 0xFF) << i;
    }
    // The plan is written even without the code: the RC text 12 is there, padded on the left to
    // four characters.
    EXPECT_EQ(SlotText(app->image, TextSlotOffset(kModemHalf, 2, kRcSlot)), "  12");
}

TEST_F(FlowTest, ExitAndCloseBoxAskWhileModified) {
    const struct {
        const char* name;
        sc::UserAction quit;
    } ways[] = {{"Exit", sc::Menu(kCmdExit)}, {"close box", sc::CloseMainWindow()}};
    for (const auto& way : ways) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        // The same way out is taken twice. No keeps the program running, so the second try asks
        // again, and Yes then ends it; hence two questions but a single DestroyWindow.
        script().actions = {sc::Menu(kCmdNew), way.quit, way.quit};
        script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdOk)})};
        script().answers = {kIdNo, kIdYes};
        EXPECT_EQ(Run(), 0) << way.name;
        const std::string question =
            "MessageBox 'Do you want to quit without saving your data?' caption '' style 0x0024 -> ";
        EXPECT_EQ(sc::Calls("MessageBox"), (std::vector<std::string>{question + "7", question + "6"})) << way.name;
        EXPECT_EQ(sc::Calls("DestroyWindow").size(), 1u) << way.name;
        EXPECT_EQ(app->doc.modified, 1) << way.name;
    }
}

TEST_F(FlowTest, OpenShowsThePlanAndAnUnchangedOkKeepsTheFile) {
    const std::string path = SavedSample("radio.bin");
    script().actions = {sc::Menu(kCmdOpen), sc::Menu(kCmdExit)};
    script().choosers = {sc::Pick(path)};
    script().dialogs = {{sc::Press(platform::kIdOk)}};
    script().answers = {kIdYes};
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(sc::Dialogs().size(), 1u);
    const sc::DialogRecord& d = sc::Dialogs()[0];
    EXPECT_EQ(d.param, 0);
    EXPECT_EQ(d.caption, path);
    EXPECT_FALSE(d.checks.at(kUpdateFpgaBox));
    EXPECT_TRUE(d.checks.at(kRangeCheckBox));
    EXPECT_EQ(d.texts.at(kTxFieldBase + 3), "28.500");
    EXPECT_EQ(d.texts.at(kRxFieldBase + 3), "28.525");
    EXPECT_EQ(d.texts.at(kRcFieldBase + 6), "  12");
    EXPECT_EQ(d.texts.at(kTuneupFieldBase + 7), "29.100");
    // The plan in memory was all zero before the dialog, so reading the file's
    // plan back moved the checksum: the document counts as modified.
    EXPECT_EQ(app->doc.modified, 1);
    EXPECT_EQ(app->doc.current_file_name, path);
    EXPECT_EQ(test::ReadAll(path), std::vector<std::uint8_t>(app->image.begin(), app->image.end()));
}

TEST_F(FlowTest, OpenWithUpdateFpgaLoadsTheCodeImagesOfNow) {
    const std::string path = SavedSample("radio.bin");
    // Written after the sample was saved, so the modem code on disk differs from the copy inside
    // radio.bin and a reload can be told from no reload.
    test::WriteAll(dir.Path("modem.bin"), test::Pattern(8192, 77));
    script().actions = {sc::Menu(kCmdOpen), sc::Menu(kCmdExit)};
    script().choosers = {sc::Pick(path)};
    script().dialogs = {{sc::Tick(kUpdateFpgaBox, true), sc::Press(platform::kIdOk)}};
    script().answers = {kIdYes};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(app->doc.modified, 1);
    const auto modem = test::Pattern(8192, 77);
    // The new code fills the first 8192 bytes, while the channel texts from the file are still in
    // the image, as the RX text of slot 1 shows.
    EXPECT_TRUE(std::equal(modem.begin(), modem.end(), app->image.begin()));
    EXPECT_EQ(SlotText(app->image, TextSlotOffset(kModemHalf, 1, kRxSlot)), "28.525");
}

TEST_F(FlowTest, CancelledOrFailedOpenLeavesTheDocument) {
    const std::string kNoFolder = test::SystemText(test::kPathNotFound);
    const struct {
        const char* name;
        sc::ChooserAnswer answer;
        std::vector<std::string> boxes;
    } cases[] = {
        {"cancel", sc::CancelChooser(), {}},
        {"chooser error",
         sc::FailChooser(0x3002),
         {"MessageBox 'GetOpenFileName returned Error #12290' caption 'WARNING' style 0x0010 -> 1"}},
        {"file gone",
         sc::Pick("/nonexistent-dir/x.bin"),
         {"MessageBox 'Could not open /nonexistent-dir/x.bin:\n" + kNoFolder + "' caption 'Open' style 0x0030 -> 1"}},
    };
    for (const auto& c : cases) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        // New gives the document unsaved changes that a failed Open could damage. Open then asks
        // about them, which uses up the one Yes, and fails or is cancelled. Save writes the kept
        // document and clears the flag, so Exit asks nothing.
        script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdOpen), sc::Menu(kCmdSave), sc::Menu(kCmdExit)};
        script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdOk)})};
        script().answers = {kIdYes};
        script().choosers = {c.answer};
        EXPECT_EQ(Run(), 0) << c.name;
        // Counts the two kinds of error box together and leaves out the question about discarding,
        // which comes in each case. The box gives the chooser's error 0x3002 in decimal: 3 * 4096
        // + 2 = 12290.
        EXPECT_EQ(sc::Calls("MessageBox 'Could not open").size() + sc::Calls("MessageBox 'GetOpen").size(),
                  c.boxes.size())
            << c.name;
        for (const std::string& box : c.boxes) EXPECT_TRUE(Contains(sc::Transcript(), box)) << c.name << box;
        // The document is as it was: its name, its image; the Save wrote to it.
        EXPECT_EQ(app->doc.current_file_name, "NONAME.BIN") << c.name;
        EXPECT_EQ(app->image, Expected(PlanOf(SamplePlan()))) << c.name;
        EXPECT_EQ(app->doc.modified, 0) << c.name;
        EXPECT_EQ(sc::Dialogs().size(), 1u) << c.name;
    }
}

TEST_F(FlowTest, NewAndOpenAskBeforeDiscardingChanges) {
    const std::string path = SavedSample("radio.bin");
    // New's dialog leaves the flag set. The first Open gets No and stops before its file chooser,
    // which is why one chooser answer is enough; the second gets Yes, opens radio.bin and has its
    // dialog cancelled.
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdOpen), sc::Menu(kCmdOpen), sc::Menu(kCmdExit)};
    TypedPlan changed = SamplePlan();
    changed.tx[0] = "29.999";
    script().dialogs = {Then(TypeAll(changed), {sc::Press(platform::kIdOk)}), {sc::Press(platform::kIdCancel)}};
    script().choosers = {sc::Pick(path)};
    script().answers = {kIdNo, kIdYes};
    EXPECT_EQ(Run(), 0);
    const std::string question =
        "MessageBox 'The image has changes that are not saved. Do you want to discard "
        "them?' caption '' style 0x0024 -> ";
    EXPECT_EQ(sc::Calls("MessageBox"), (std::vector<std::string>{question + "7", question + "6"}));
    // After Yes the opened file replaced the changed image (and its dialog was
    // cancelled): nothing is unsaved, so Exit did not ask.
    EXPECT_EQ(app->doc.current_file_name, path);
    EXPECT_EQ(app->doc.modified, 0);
    EXPECT_EQ(sc::Calls("GetOpenFileName").size(), 1u);
}

// The modified flag follows a checksum that is too coarse to see every edit. Save clears the flag
// after the first New. Moving tx[0] from 29.0 to 29.3 then leaves it at 0, so the third New asks
// nothing, while changing rc[0] from 1 to 2 sets it. The single box is therefore the question of
// Exit, and the single Yes answers it.
TEST_F(FlowTest, SmallChangeBelowTheChecksumsStepIsNotNoticed) {
    TypedPlan plan;
    for (int i = 0; i < 8; ++i) plan.tx[i] = plan.rx[i] = plan.tune[i] = "29.0", plan.rc[i] = "1";
    TypedPlan moved = plan;
    moved.tx[0] = "29.3";
    TypedPlan recoded = plan;
    recoded.rc[0] = "2";
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdSave), sc::Menu(kCmdNew), sc::Menu(kCmdNew),
                        sc::Menu(kCmdExit)};
    script().dialogs = {Then(TypeAll(plan), {sc::Press(platform::kIdOk)}),
                        Then(TypeAll(moved), {sc::Press(platform::kIdOk)}),
                        Then(TypeAll(recoded), {sc::Press(platform::kIdOk)})};
    script().answers = {kIdYes};
    EXPECT_EQ(Run(), 0);
    // The move to 29.3 left the flag at 0 (the third New did not ask); the RC change set it.
    EXPECT_EQ(sc::Calls("MessageBox").size(), 1u);
}

TEST_F(FlowTest, DialogThatCannotBeBoundOrCreated) {
    script().fail_proc_instance = true;
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sc::Calls("MessageBox"),
              std::vector<std::string>{
                  "MessageBox 'Could not create dialog box instance' caption 'ERROR' style 0x0000 -> 1"});
    // New gives up before its end, where the items are enabled, so they stay grayed, although the
    // name and the fresh image are already set.
    EXPECT_TRUE(sc::MenuItemGrayed(kCmdSave));
    EXPECT_EQ(app->doc.current_file_name, "NONAME.BIN");
    EXPECT_EQ(app->image, FreshImage());

    sc::Reset();
    app = std::make_unique<EditorState>();
    script().fail_dialog_create = true;
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sc::Calls("MessageBox"),
              std::vector<std::string>{"MessageBox 'Could Not Create Dialog Box' caption 'ERROR' style 0x0000 -> 1"});
    // Here the procedure was bound before the dialog failed, so it must be freed exactly once. New
    // goes on to its end and enables the items, unlike in the first case.
    EXPECT_EQ(sc::Calls("FreeDialogProcInstance").size(), 1u);
    EXPECT_FALSE(sc::MenuItemGrayed(kCmdSave));
    EXPECT_EQ(app->image, FreshImage());
}

// The verb that opens an input.
using OpenCall = int (*)(const char*, bool, Handle*, FileFacts*);
int OpenWithoutMemory(const char*, bool, Handle*, FileFacts*) { throw std::bad_alloc(); }
int OpenThatThrows(const char*, bool, Handle*, FileFacts*) { throw std::runtime_error("the disk caught fire"); }
OpenCall& OpenOf(FileOps& ops) { return ops.open_input; }

// An exception out of a command (here from a file call of New) ends the
// program with one line on standard error and exit status 1, not an abort.
TEST_F(FlowTest, AnExceptionEndsTheProgramWithALineAndStatusOne) {
    FileOps real = SystemFileOps();
    const struct {
        const char* name;
        OpenCall open;
        int status;
        const char* line;
    } cases[] = {
        {"out of memory", OpenWithoutMemory, 1, "quorvel: out of memory\n"},
        {"another exception", OpenThatThrows, 1, "quorvel: the disk caught fire\n"},
        {"none: the program's own status", OpenOf(real), 0, ""},
    };
    for (const auto& c : cases) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        OpenOf(app->file_ops) = c.open;
        script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
        // Only the run without an exception gets as far as this dialog; Cancel keeps the flag at
        // 0, so Exit needs no answer.
        script().dialogs = {{sc::Press(platform::kIdCancel)}};
        ::testing::internal::CaptureStderr();
        const int status = app::ReportingUncaught([&] { return Run(); });
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The next pass destroys this EditorState when it assigns app, so it must not stay the
        // active one.
        SetActiveEditor(nullptr);  // a run that threw did not get to its end
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(err, c.line) << c.name;
        // The command ended where it threw: no dialog after the failed load.
        EXPECT_EQ(sc::Dialogs().size(), c.status == 0 ? 1u : 0u) << c.name;
    }
}

TEST_F(FlowTest, GrayedItemsDoNothing) {
    script().actions = {sc::Menu(kCmdSave), sc::Menu(kCmdSaveAs), sc::Menu(kCmdPrintToFile), sc::Menu(kCmdExit)};
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(sc::Calls("GetSaveFileName").empty());
    EXPECT_EQ(sc::Calls("menu item").size(), 3u);
}

}  // namespace
}  // namespace quorvel::flows
