// SPDX-License-Identifier: MIT
#include "platform/scripted/scripted_platform.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/backend_common.hpp"
#include "resources/resources.hpp"

namespace quorvel::platform {
namespace scripted {
namespace {

struct MainWindow {
    Window handle = 0;
    WindowProc proc = nullptr;
    const resources::MenuTemplate* menu = nullptr;  // nullptr for none
    std::map<int, bool> grayed;
};

struct OpenDialog {
    Window handle = 0;
    DialogProc proc = nullptr;
    const resources::DialogTemplate* tmpl = nullptr;
    bool ended = false;
    int result = 0;
    DialogRecord record;

    // The template's control with this id; nullptr for none, which the real
    // backends do nothing with.
    const resources::ControlTemplate* Control(int id) const { return resources::FindControl(*tmpl, id); }
    bool Is(int id, resources::ControlKind kind) const {
        const resources::ControlTemplate* c = Control(id);
        return c != nullptr && c->kind == kind;
    }
};

struct State {
    Script script;
    std::vector<std::string> transcript;
    std::vector<DialogRecord> dialogs;
    std::vector<std::string> problems;
    std::map<std::string, WindowClass> classes;
    MainWindow main;
    std::vector<OpenDialog*> open_dialogs;
    Window next_handle = 1;
    bool quit = false;
    int quit_code = 0;
    std::uint32_t chooser_error = 0;
    std::vector<std::string> chooser_folders;
    bool help_open = false;
};

State& S() {
    static State state;
    return state;
}

void Log(std::string line) { S().transcript.push_back(std::move(line)); }
void Problem(std::string what) {
    Log("PROBLEM " + what);
    S().problems.push_back(std::move(what));
}

std::string Hex(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04x", value);
    return buf;
}

OpenDialog* FindDialog(Window handle) {
    for (OpenDialog* d : S().open_dialogs) {
        if (d->handle == handle) return d;
    }
    return nullptr;
}

// The open dialog when it has a control with this id; else nullptr, as a
// control the real backends have not is never found.
OpenDialog* DialogWith(Window dialog, int id) {
    OpenDialog* d = FindDialog(dialog);
    return d != nullptr && d->Control(id) != nullptr ? d : nullptr;
}

// What the user does in a dialog, as the real backends let them: type only
// into a field, tick only a check box (a click, which is a command too),
// press only a button or Enter and Escape (the Ok and Cancel ids); the close
// box is the Cancel command for a procedure that leaves it alone.
void PlayStep(OpenDialog& dialog, const DialogStep& step) {
    using resources::ControlKind;
    const auto command = [&](int id) { dialog.proc(dialog.handle, Msg::kCommand, static_cast<std::uintptr_t>(id), 0); };
    switch (step.kind) {
        case DialogStep::Kind::kType:
            if (!dialog.Is(step.id, ControlKind::kEdit)) {
                return Problem("typed into control " + std::to_string(step.id) + ", which is no field");
            }
            dialog.record.texts[step.id] = step.text;
            // Editing a field removes any mark drawn over it.
            std::erase(dialog.record.marks, step.id);
            return;
        case DialogStep::Kind::kTick:
            if (!dialog.Is(step.id, ControlKind::kAutoCheckBox)) {
                return Problem("ticked control " + std::to_string(step.id) + ", which is no check box");
            }
            if (dialog.record.checks[step.id] == step.checked) return;  // no click needed
            dialog.record.checks[step.id] = step.checked;
            return command(step.id);
        case DialogStep::Kind::kPress:
            if (step.id != kIdOk && step.id != kIdCancel && !dialog.Is(step.id, ControlKind::kPushButton)) {
                return Problem("pressed control " + std::to_string(step.id) + ", which is no button");
            }
            return command(step.id);
        case DialogStep::Kind::kCloseBox:
            if (dialog.proc(dialog.handle, Msg::kClose, 0, 0) == 0 && !dialog.ended) command(kIdCancel);
            return;
    }
}

}  // namespace

DialogStep Type(int id, std::string text) { return {DialogStep::Kind::kType, id, std::move(text), false}; }
DialogStep Tick(int id, bool checked) { return {DialogStep::Kind::kTick, id, "", checked}; }
DialogStep Press(int id) { return {DialogStep::Kind::kPress, id, "", false}; }
DialogStep CloseBox() { return {DialogStep::Kind::kCloseBox, 0, "", false}; }
UserAction Menu(int id) { return {UserAction::Kind::kMenu, id, {}}; }
UserAction CloseMainWindow() { return {UserAction::Kind::kCloseBox, 0, {}}; }
UserAction Meanwhile(std::function<void()> what) { return {UserAction::Kind::kMeanwhile, 0, std::move(what)}; }
UserAction StrayCommand(int id) { return {UserAction::Kind::kStrayCommand, id, {}}; }
ChooserAnswer Pick(std::string path) { return {ChooserAnswer::Kind::kPick, std::move(path), 0}; }
ChooserAnswer CancelChooser() { return {ChooserAnswer::Kind::kCancel, "", 0}; }
ChooserAnswer FailChooser(std::uint32_t code) { return {ChooserAnswer::Kind::kFail, "", code}; }

void Reset() { S() = State{}; }
Script& CurrentScript() { return S().script; }
const std::vector<std::string>& Transcript() { return S().transcript; }
const std::vector<DialogRecord>& Dialogs() { return S().dialogs; }
const std::vector<std::string>& Problems() { return S().problems; }
const std::vector<std::string>& ChooserFolders() { return S().chooser_folders; }

std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : S().transcript) {
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

bool MenuItemGrayed(int id) {
    const auto it = S().main.grayed.find(id);
    return it != S().main.grayed.end() && it->second;
}

}  // namespace scripted

using scripted::Log;
using scripted::Problem;
using scripted::S;

int StartPlatform(int&, char**) { return 0; }

// The checks are the real backends' (backend_common.hpp), so that a flow
// cannot rely here on what they refuse.
int RegisterWindowClass(const WindowClass& cls) {
    Log("RegisterWindowClass " + cls.name);
    if (S().script.fail_register || !IsRegistrableWindowClass(cls)) return 0;
    S().classes[cls.name] = cls;
    return 1;
}

Window CreateMainWindow(const std::string& class_name, const std::string& title, int x, int y, int width, int height) {
    auto pos = [](int v) { return v == kDefaultPosition ? std::string("default") : std::to_string(v); };
    Log("CreateMainWindow " + class_name + " '" + title + "' at " + pos(x) + "," + pos(y) + " size " +
        std::to_string(width) + "x" + std::to_string(height));
    const auto it = S().classes.find(class_name);
    if (it == S().classes.end() || S().script.fail_create_window) return 0;
    const WindowClass& cls = it->second;
    S().main = {S().next_handle++, cls.proc, cls.menu.empty() ? nullptr : resources::FindMenu(cls.menu), {}};
    // A procedure that answers the create message with -1 refuses the window.
    if (S().main.proc(S().main.handle, Msg::kCreate, 0, 0) == -1) {
        S().main = {};
        return 0;
    }
    return S().main.handle;
}

void ShowWindow(Window) { Log("ShowWindow"); }

void UpdateWindow(Window window) {
    Log("UpdateWindow");
    if (window == S().main.handle && S().main.proc) S().main.proc(window, Msg::kPaint, 0, 0);
}

void DestroyWindow(Window window) {
    Log("DestroyWindow");
    if (window == S().main.handle && S().main.proc) {
        const WindowProc proc = S().main.proc;
        proc(window, Msg::kDestroy, 0, 0);
        S().main.proc = nullptr;
    }
}

std::intptr_t DefWindowProc(Window window, Msg msg, std::uintptr_t, std::intptr_t) {
    if (msg == Msg::kClose) DestroyWindow(window);
    return 0;
}

void InvalidateRect(Window, bool erase) { Log(std::string("InvalidateRect") + (erase ? " erase" : "")); }

int ScreenWidth() { return S().script.screen_width; }
int ScreenHeight() { return S().script.screen_height; }

int RunMessageLoop() {
    Log("RunMessageLoop");
    while (!S().quit) {
        if (S().script.actions.empty()) {
            Problem("the message loop ran out of user actions");
            return -1;
        }
        const scripted::UserAction action = S().script.actions.front();
        S().script.actions.pop_front();
        if (!S().main.proc) {
            Problem("a user action came with no main window");
            return -1;
        }
        if (action.kind == scripted::UserAction::Kind::kMeanwhile) {
            Log("meanwhile, outside the program");
            if (action.meanwhile) action.meanwhile();
            continue;
        }
        if (action.kind == scripted::UserAction::Kind::kMenu) {
            if (S().main.menu == nullptr || !MenuHasCommand(*S().main.menu, action.id)) {
                Problem("menu item " + std::to_string(action.id) + " is not in the window's menu");
                continue;
            }
            if (scripted::MenuItemGrayed(action.id)) {
                Log("menu item " + std::to_string(action.id) + " is grayed: nothing happens");
                continue;
            }
            S().main.proc(S().main.handle, Msg::kCommand, static_cast<std::uintptr_t>(action.id), 0);
        } else if (action.kind == scripted::UserAction::Kind::kStrayCommand) {
            Log("command " + std::to_string(action.id) + " from outside the menu");
            S().main.proc(S().main.handle, Msg::kCommand, static_cast<std::uintptr_t>(action.id), 0);
        } else {
            S().main.proc(S().main.handle, Msg::kClose, 0, 0);
        }
    }
    return S().quit_code;
}

void PostQuitMessage(int exit_code) {
    Log("PostQuitMessage " + std::to_string(exit_code));
    S().quit = true;
    S().quit_code = exit_code;
}

void EnableMenuItem(Window window, int command_id, MenuState state) {
    Log("EnableMenuItem " + std::to_string(command_id) + (state == MenuState::kGrayed ? " grayed" : " enabled"));
    // Only an item of the window's menu has a state.
    if (window != S().main.handle || S().main.menu == nullptr || !MenuHasCommand(*S().main.menu, command_id)) return;
    S().main.grayed[command_id] = state == MenuState::kGrayed;
}

int MessageBox(Window, std::string_view text, std::string_view caption, unsigned style) {
    int answer = kIdOk;
    if (!S().script.answers.empty()) {
        answer = S().script.answers.front();
        S().script.answers.pop_front();
    } else if (style & kMbYesNo) {
        Problem("a Yes/No message box without an answer: '" + std::string(text) + "'");
        answer = kIdNo;
    }
    Log("MessageBox '" + std::string(text) + "' caption '" + std::string(caption) + "' style " + scripted::Hex(style) +
        " -> " + std::to_string(answer));
    return answer;
}

void MessageBeep(unsigned type) { Log("MessageBeep " + scripted::Hex(type)); }

DialogProcInstance MakeDialogProcInstance(DialogProc proc) {
    Log("MakeDialogProcInstance");
    if (S().script.fail_proc_instance) return 0;
    return BindDialogProc(proc);
}

void FreeDialogProcInstance(DialogProcInstance instance) {
    Log("FreeDialogProcInstance");
    if (!UnbindDialogProc(instance)) Problem("a dialog procedure freed that was not bound");
}

int DialogBoxParam(const std::string& template_name, Window, DialogProcInstance instance, std::intptr_t param) {
    const resources::DialogTemplate* tmpl = resources::FindDialog(template_name);
    const DialogProc proc = BoundDialogProc(instance);
    if (!tmpl || S().script.fail_dialog_create || proc == nullptr) {
        Log("DialogBoxParam " + template_name + " param " + std::to_string(param) + " -> -1");
        return -1;
    }
    scripted::OpenDialog dialog;
    dialog.handle = S().next_handle++;
    dialog.proc = proc;
    dialog.tmpl = tmpl;
    dialog.record.template_name = template_name;
    dialog.record.param = param;
    dialog.record.caption = tmpl->caption;
    for (const resources::ControlTemplate& c : tmpl->controls) {
        if (c.id < 0) continue;
        dialog.record.texts[c.id] = c.text;
        if (c.kind == resources::ControlKind::kAutoCheckBox) dialog.record.checks[c.id] = false;
    }
    S().open_dialogs.push_back(&dialog);
    Log("DialogBoxParam " + template_name + " param " + std::to_string(param));
    dialog.proc(dialog.handle, Msg::kInitDialog, 0, param);

    std::vector<scripted::DialogStep> steps;
    if (!S().script.dialogs.empty()) {
        steps = std::move(S().script.dialogs.front());
        S().script.dialogs.pop_front();
    }
    std::size_t next = 0;
    while (!dialog.ended) {
        if (next == steps.size()) {
            Problem("dialog " + template_name + " still open when its steps ran out");
            dialog.ended = true;
            dialog.result = 0;
            break;
        }
        scripted::PlayStep(dialog, steps[next++]);
    }
    S().open_dialogs.pop_back();
    dialog.record.result = dialog.result;
    S().dialogs.push_back(dialog.record);
    Log("DialogBoxParam ended -> " + std::to_string(dialog.result));
    return dialog.result;
}

void EndDialog(Window dialog, int result) {
    Log("EndDialog " + std::to_string(result));
    if (scripted::OpenDialog* d = scripted::FindDialog(dialog)) {
        d->ended = true;
        d->result = result;
    } else {
        Problem("EndDialog for a dialog that is not open");
    }
}

std::string GetDlgItemText(Window dialog, int id, std::size_t max_chars) {
    scripted::OpenDialog* d = scripted::DialogWith(dialog, id);
    if (!d) return {};
    const std::string& text = d->record.texts[id];
    return text.substr(0, max_chars);
}

void SetDlgItemText(Window dialog, int id, std::string_view text) {
    Log("SetDlgItemText " + std::to_string(id) + " '" + std::string(text) + "'");
    if (scripted::OpenDialog* d = scripted::DialogWith(dialog, id)) {
        d->record.texts[id] = std::string(text);
        std::erase(d->record.marks, id);  // a repainted field loses its mark
    }
}

void CheckDlgButton(Window dialog, int id, bool checked) {
    Log("CheckDlgButton " + std::to_string(id) + (checked ? " checked" : " unchecked"));
    scripted::OpenDialog* d = scripted::FindDialog(dialog);
    if (d && d->Is(id, resources::ControlKind::kAutoCheckBox)) d->record.checks[id] = checked;
}

bool IsDlgButtonChecked(Window dialog, int id) {
    scripted::OpenDialog* d = scripted::FindDialog(dialog);
    return d && d->Is(id, resources::ControlKind::kAutoCheckBox) && d->record.checks[id];
}

void SetFocusToItem(Window dialog, int id) {
    Log("SetFocus " + std::to_string(id));
    if (scripted::OpenDialog* d = scripted::DialogWith(dialog, id)) d->record.focus = id;
}

void SetWindowText(Window window, std::string_view text) {
    Log("SetWindowText '" + std::string(text) + "'");
    if (scripted::OpenDialog* d = scripted::FindDialog(window)) d->record.caption = std::string(text);
}

void DrawTextOverItem(Window dialog, int id, int x, int y, std::string_view text) {
    Log("DrawTextOverItem " + std::to_string(id) + " at " + std::to_string(x) + "," + std::to_string(y) + " '" +
        std::string(text) + "'");
    if (scripted::OpenDialog* d = scripted::DialogWith(dialog, id)) d->record.marks.push_back(id);
}

namespace {

std::string DescribeChooser(const char* kind, const FileChooser& c) {
    std::string filters;
    for (const FileFilter& f : c.filters) filters += (filters.empty() ? "" : "|") + f.description + "|" + f.pattern;
    return std::string(kind) + " title '" + c.title + "' filters [" + filters + "] index " +
           std::to_string(c.filter_index) + " file '" + (c.file ? *c.file : std::string()) + "' flags " +
           scripted::Hex(c.flags) + " ext '" + c.default_extension + "'";
}

bool RunChooser(const char* kind, FileChooser& chooser) {
    S().chooser_error = 0;
    // A chooser opens in the current folder, as the real ones are made to.
    std::error_code folder_error;
    const std::u8string folder = std::filesystem::current_path(folder_error).u8string();
    S().chooser_folders.emplace_back(folder.begin(), folder.end());
    if (S().script.choosers.empty()) {
        Problem(std::string(kind) + " without an answer");
        Log(DescribeChooser(kind, chooser) + " -> cancel");
        return false;
    }
    const scripted::ChooserAnswer answer = S().script.choosers.front();
    S().script.choosers.pop_front();
    using Kind = scripted::ChooserAnswer::Kind;
    if (answer.kind == Kind::kCancel) {
        Log(DescribeChooser(kind, chooser) + " -> cancel");
        return false;
    }
    if (answer.kind == Kind::kFail) {
        S().chooser_error = answer.code;
        Log(DescribeChooser(kind, chooser) + " -> error " + std::to_string(answer.code));
        return false;
    }
    if (answer.path.size() + 1 > chooser.max_file) {
        S().chooser_error = kChooserBufferTooSmall;
        Log(DescribeChooser(kind, chooser) + " -> error " + std::to_string(kChooserBufferTooSmall));
        return false;
    }
    Log(DescribeChooser(kind, chooser) + " -> '" + answer.path + "'");
    *chooser.file = answer.path;
    // The folder of the chosen file becomes the current directory.
#ifdef _WIN32
    // Either separator. A root keeps its separator (C:\ or \): "C:" without
    // it names the current folder of that drive. Names are UTF-8.
    const auto slash = answer.path.find_last_of("/\\");
    if (slash != std::string::npos) {
        const bool root = slash == 0 || (slash == 2 && answer.path[1] == ':');
        const std::string dir = answer.path.substr(0, root ? slash + 1 : slash);
        std::error_code error;
        std::filesystem::current_path(std::filesystem::path(std::u8string(dir.begin(), dir.end())), error);
        if (!error) Log("chdir '" + dir + "'");
    }
#else
    const auto slash = answer.path.rfind('/');
    if (slash != std::string::npos) {
        const std::string dir = slash == 0 ? "/" : answer.path.substr(0, slash);
        if (::chdir(dir.c_str()) == 0) Log("chdir '" + dir + "'");
    }
#endif
    return true;
}

}  // namespace

bool GetOpenFileName(FileChooser& chooser) { return RunChooser("GetOpenFileName", chooser); }
bool GetSaveFileName(FileChooser& chooser) { return RunChooser("GetSaveFileName", chooser); }
std::uint32_t ChooserError() { return S().chooser_error; }

bool WinHelp(Window, const std::string& file, HelpCommand command) {
    if (command == HelpCommand::kQuit) {
        Log("WinHelp quit" + std::string(S().help_open ? " (closes the help window)" : ""));
        S().help_open = false;
        return true;
    }
    Log("WinHelp '" + file + "' index" + (S().script.help_missing ? " -> missing" : ""));
    if (S().script.help_missing) return false;
    S().help_open = true;
    return true;
}

}  // namespace quorvel::platform
