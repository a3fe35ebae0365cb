// SPDX-License-Identifier: MIT
// The in-memory backend's side for tests: a script that plays the user, and a
// transcript of every platform call the program made.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::platform::scripted {

// One thing the user does in a dialog.
struct DialogStep {
    enum class Kind { kType, kTick, kPress, kCloseBox } kind;
    int id = 0;
    std::string text;
    bool checked = false;
};
DialogStep Type(int id, std::string text);  // the field's text becomes text
DialogStep Tick(int id, bool checked);
DialogStep Press(int id);  // a button; Enter is Press(kIdOk), Escape Press(kIdCancel)
DialogStep CloseBox();

// One thing the user does at the main window, when the message loop asks,
// or outside the program between two of them (renames a folder, say).
struct UserAction {
    enum class Kind { kMenu, kCloseBox, kMeanwhile, kStrayCommand } kind;
    int id = 0;
    std::function<void()> meanwhile;
};
UserAction Menu(int id);  // an item of the window's menu, as the real backends have no other
UserAction CloseMainWindow();
UserAction Meanwhile(std::function<void()> what);
// A command message with any id, from outside the menu: on Windows another
// program can post one to the window.
UserAction StrayCommand(int id);

// The answer to a file chooser.
struct ChooserAnswer {
    enum class Kind { kPick, kCancel, kFail } kind;
    std::string path;
    std::uint32_t code = 0;
};
ChooserAnswer Pick(std::string path);
ChooserAnswer CancelChooser();
ChooserAnswer FailChooser(std::uint32_t code);

struct Script {
    std::deque<UserAction> actions;               // taken by RunMessageLoop
    std::deque<std::vector<DialogStep>> dialogs;  // one list per dialog run
    std::deque<int> answers;                      // kIdYes, kIdNo or kIdOk, one per message box
    std::deque<ChooserAnswer> choosers;           // one per file chooser
    bool fail_register = false;
    bool fail_create_window = false;
    bool fail_proc_instance = false;
    bool fail_dialog_create = false;
    bool help_missing = false;
    int screen_width = 1024;
    int screen_height = 768;
};

// What a dialog showed when it ended.
struct DialogRecord {
    std::string template_name;
    std::intptr_t param = 0;
    std::string caption;
    std::map<int, std::string> texts;  // every control's text
    std::map<int, bool> checks;
    int focus = 0;
    std::vector<int> marks;  // controls with a mark drawn over them, in order
    int result = 0;
};

// Starts afresh: an empty script and transcript, no windows, no classes.
void Reset();
Script& CurrentScript();
const std::vector<std::string>& Transcript();
const std::vector<DialogRecord>& Dialogs();
// Transcript lines that start with prefix.
std::vector<std::string> Calls(const std::string& prefix);
// Set when the program did something the script did not foresee (a dialog
// left open when its steps ran out, a message box without an answer, ...).
const std::vector<std::string>& Problems();
// The current folder at each file chooser, the folder it opened in (UTF-8).
const std::vector<std::string>& ChooserFolders();
bool MenuItemGrayed(int id);

}  // namespace quorvel::platform::scripted
