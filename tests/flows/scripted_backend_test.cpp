// SPDX-License-Identifier: MIT
// The scripted backend refuses what the Qt and Win32 backends refuse, so that
// a flow test cannot pass on something the real program could never do: a
// class they do not register, a menu item the menu has not, a control the
// dialog has not or of another kind, an unbound dialog procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/scripted/scripted_platform.hpp"
#include "resources/resources.hpp"

namespace quorvel::platform {
namespace {

namespace sc = scripted;
using namespace resources;

struct Message {
    Msg msg;
    std::uintptr_t wparam;
    bool operator==(const Message&) const = default;
};
// The procedures are plain function pointers and cannot carry state of their own, so they record
// into globals and take their answers from them.
std::vector<Message> g_messages;
std::intptr_t g_create_answer = 0;
// 1 says the procedure dealt with the close message; 0 leaves it to the backend, which then turns
// it into Cancel.
int g_close_answer = 1;
// What the dialog procedure does at kInitDialog.
void (*g_at_init)(Window) = nullptr;

// Records a message before acting on it, so one that it refuses or passes on is listed too. Exit
// posts the quit that ends RunMessageLoop; everything but the create message goes on to
// DefWindowProc.
std::intptr_t TestWindowProc(Window window, Msg msg, std::uintptr_t wparam, std::intptr_t lparam) {
    g_messages.push_back({msg, wparam});
    if (msg == Msg::kCreate) return g_create_answer;
    if (msg == Msg::kCommand && wparam == kCmdExit) PostQuitMessage(0);
    return DefWindowProc(window, msg, wparam, lparam);
}

int TestDialogProc(Window dialog, Msg msg, std::uintptr_t wparam, std::intptr_t) {
    g_messages.push_back({msg, wparam});
    if (msg == Msg::kInitDialog && g_at_init != nullptr) g_at_init(dialog);
    if (msg == Msg::kClose) return g_close_answer;
    if (msg == Msg::kCommand && (wparam == kIdOk || wparam == kIdCancel)) EndDialog(dialog, static_cast<int>(wparam));
    return 1;
}

class ScriptedBackend : public ::testing::Test {
protected:
    // The globals outlive a test, so a create answer of -1 or a g_at_init left by one would change
    // the next.
    void SetUp() override {
        sc::Reset();
        g_messages.clear();
        g_create_answer = 0;
        g_close_answer = 1;
        g_at_init = nullptr;
    }

    static WindowClass Class(std::string name, WindowProc proc, std::string menu) {
        WindowClass cls;
        cls.name = std::move(name);
        cls.proc = proc;
        cls.menu = std::move(menu);
        return cls;
    }

    // Runs the dialog template kFrequencyDialog with steps; its messages
    // from kInitDialog on are in g_messages.
    static int RunDialog(std::vector<sc::DialogStep> steps) {
        // The script holds this one dialog. The steps must include one that closes it, and the
        // instance is freed only after DialogBoxParam has returned, since the dialog needs it
        // until then.
        sc::CurrentScript().dialogs = {std::move(steps)};
        const DialogProcInstance instance = MakeDialogProcInstance(TestDialogProc);
        const int result = DialogBoxParam(kFrequencyDialog, 0, instance, 0);
        FreeDialogProcInstance(instance);
        return result;
    }
};

TEST_F(ScriptedBackend, RegistersOnlyTheClassesTheRealBackendsDo) {
    const struct {
        const char* what;
        WindowClass cls;
        int expected;
    } cases[] = {
        {"a class with the main menu", Class("A", TestWindowProc, kMainMenu), 1},
        {"a class without a menu", Class("B", TestWindowProc, ""), 1},
        {"no name", Class("", TestWindowProc, kMainMenu), 0},
        {"no procedure", Class("C", nullptr, kMainMenu), 0},
        {"a menu that does not exist", Class("D", TestWindowProc, "NO_SUCH_MENU"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegisterWindowClass(c.cls), c.expected);
        // A refused class must also be unknown by name, so no window comes of it; an accepted one
        // must give a handle other than 0.
        EXPECT_EQ(CreateMainWindow(c.cls.name, "t", kDefaultPosition, kDefaultPosition, 10, 10) != 0, c.expected == 1);
    }
    // A procedure that answers its create message with -1 refuses the window.
    g_create_answer = -1;
    // Class A is still registered from the table's first row, so nothing but the create answer can
    // be the reason for the 0.
    EXPECT_EQ(CreateMainWindow("A", "t", 0, 0, 10, 10), 0u);
}

TEST_F(ScriptedBackend, OnlyTheItemsOfTheWindowsMenuCanBeChosenOrGrayed) {
    ASSERT_EQ(RegisterWindowClass(Class("A", TestWindowProc, kMainMenu)), 1);
    const Window window = CreateMainWindow("A", "t", kDefaultPosition, kDefaultPosition, 10, 10);
    ASSERT_NE(window, 0u);
    EnableMenuItem(window, 999, MenuState::kGrayed);
    EnableMenuItem(window + 1, kCmdSave, MenuState::kGrayed);  // another window's item
    EXPECT_FALSE(sc::MenuItemGrayed(999));
    EXPECT_FALSE(sc::MenuItemGrayed(kCmdSave));
    // The id of a popup's separator (0) and one of no item at all are
    // chosen by no one; a stray command message still arrives.
    sc::CurrentScript().actions = {sc::Menu(999), sc::Menu(0), sc::StrayCommand(998), sc::Menu(kCmdExit)};
    g_messages.clear();
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(g_messages, (std::vector<Message>{{Msg::kCommand, 998}, {Msg::kCommand, kCmdExit}}));
    EXPECT_EQ(sc::Problems(), (std::vector<std::string>{"menu item 999 is not in the window's menu",
                                                        "menu item 0 is not in the window's menu"}));

    // A window of a class without a menu has no item to choose.
    sc::Reset();
    ASSERT_EQ(RegisterWindowClass(Class("B", TestWindowProc, "")), 1);
    ASSERT_NE(CreateMainWindow("B", "t", 0, 0, 10, 10), 0u);
    // The menu pick is refused, but the stray command with the same id, 105, reaches the
    // procedure, which posts the quit that ends the loop.
    sc::CurrentScript().actions = {sc::Menu(kCmdExit), sc::StrayCommand(kCmdExit)};
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(sc::Problems(), std::vector<std::string>{"menu item 105 is not in the window's menu"});
}

// Tries several ways of having no bound procedure: a null one cannot be bound, and handle 0, a
// handle that was not given out and a freed one each make DialogBoxParam return -1. The last shows
// that freeing ends the binding at once.
TEST_F(ScriptedBackend, ADialogNeedsABoundProcedure) {
    EXPECT_EQ(MakeDialogProcInstance(nullptr), 0u);
    EXPECT_EQ(DialogBoxParam(kFrequencyDialog, 0, 0, 0), -1);
    const DialogProcInstance instance = MakeDialogProcInstance(TestDialogProc);
    ASSERT_NE(instance, 0u);
    EXPECT_EQ(DialogBoxParam(kFrequencyDialog, 0, instance + 1, 0), -1);
    FreeDialogProcInstance(instance);
    EXPECT_EQ(DialogBoxParam(kFrequencyDialog, 0, instance, 0), -1);
    EXPECT_TRUE(g_messages.empty()) << "a procedure was called";
}

// Each row runs one step and then Cancel, and looks in three places: the messages the procedure
// got, the problems noted by the backend and the texts in the dialog's record. A step on the wrong
// kind of control adds a problem but no message. A tick counts as a click just when it changes the
// box: the box starts unticked, so Tick with true sends a command and Tick with false sends none.
TEST_F(ScriptedBackend, TheUserActsOnlyOnControlsOfTheirKind) {
    const int field = kTxFieldBase;
    const struct {
        const char* what;
        sc::DialogStep step;
        std::vector<Message> messages;  // after kInitDialog, before the closing Cancel
        std::string problem;            // "" for none
    } cases[] = {
        {"typing into a field", sc::Type(field, "28.000"), {}, ""},
        {"typing into a label", sc::Type(kTxRangeLabel, "x"), {}, "typed into control 301, which is no field"},
        {"typing into a control that is not there",
         sc::Type(999, "x"),
         {},
         "typed into control 999, which is no field"},
        {"ticking a check box is a click", sc::Tick(kRangeCheckBox, true), {{Msg::kCommand, kRangeCheckBox}}, ""},
        {"ticking it as it is needs no click", sc::Tick(kRangeCheckBox, false), {}, ""},
        {"ticking a button", sc::Tick(kCopyFromRxButton, true), {}, "ticked control 249, which is no check box"},
        {"pressing a button", sc::Press(kCopyFromRxButton), {{Msg::kCommand, kCopyFromRxButton}}, ""},
        {"pressing a field", sc::Press(field), {}, "pressed control 201, which is no button"},
        {"pressing a check box", sc::Press(kUpdateFpgaBox), {}, "pressed control 227, which is no button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sc::Reset();
        g_messages.clear();
        EXPECT_EQ(RunDialog({c.step, sc::Press(kIdCancel)}), kIdCancel);
        std::vector<Message> expected = {{Msg::kInitDialog, 0}};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        expected.push_back({Msg::kCommand, kIdCancel});
        EXPECT_EQ(g_messages, expected);
        EXPECT_EQ(sc::Problems(), c.problem.empty() ? std::vector<std::string>{} : std::vector{c.problem});
        ASSERT_EQ(sc::Dialogs().size(), 1u);
        // Typing into 999 must not add that control to the record, and the refused typing of x
        // must leave the label's text empty.
        EXPECT_EQ(sc::Dialogs()[0].texts.count(999), 0u);
        EXPECT_EQ(sc::Dialogs()[0].texts.at(kTxRangeLabel), "");
    }
}

TEST_F(ScriptedBackend, TheCloseBoxIsCancelForAProcedureThatLeavesItAlone) {
    const struct {
        int answer;  // the procedure's to the close message
        int result;
        std::vector<Message> messages;
    } cases[] = {
        {0, kIdCancel, {{Msg::kInitDialog, 0}, {Msg::kClose, 0}, {Msg::kCommand, kIdCancel}}},
        {1, kIdOk, {{Msg::kInitDialog, 0}, {Msg::kClose, 0}, {Msg::kCommand, kIdOk}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        sc::Reset();
        g_messages.clear();
        g_close_answer = c.answer;
        // The scripted OK tells the two answers apart. With 0 the close box has already ended the
        // dialog through a Cancel command, so OK is not pressed and no problem is noted for it.
        // With 1 the dialog stays open and OK ends it.
        EXPECT_EQ(RunDialog({sc::CloseBox(), sc::Press(kIdOk)}), c.result);
        EXPECT_EQ(g_messages, c.messages);
        EXPECT_TRUE(sc::Problems().empty());
    }
}

TEST_F(ScriptedBackend, AFunctionOnAControlTheDialogHasNotDoesNothing) {
    // The calls need the handle that the procedure is given at kInitDialog. Those on 999, and the
    // one that treats the OK button as a check box, have to be ignored; the valid tick of the
    // range box shows that the same function does work on a control of the right kind.
    g_at_init = [](Window dialog) {
        SetDlgItemText(dialog, 999, "kept?");
        CheckDlgButton(dialog, kOkButton, true);
        CheckDlgButton(dialog, kRangeCheckBox, true);
        DrawTextOverItem(dialog, 999, 0, 0, "*");
        SetFocusToItem(dialog, 999);
        EXPECT_EQ(GetDlgItemText(dialog, 999, 64), "");
        EXPECT_FALSE(IsDlgButtonChecked(dialog, kOkButton));
        EXPECT_TRUE(IsDlgButtonChecked(dialog, kRangeCheckBox));
    };
    RunDialog({sc::Press(kIdCancel)});
    ASSERT_EQ(sc::Dialogs().size(), 1u);
    const sc::DialogRecord& shown = sc::Dialogs()[0];
    EXPECT_EQ(shown.texts.count(999), 0u);
    EXPECT_EQ(shown.checks.count(kOkButton), 0u);
    EXPECT_TRUE(shown.marks.empty());
    EXPECT_EQ(shown.focus, 0);
}

}  // namespace
}  // namespace quorvel::platform
