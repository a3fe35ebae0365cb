// SPDX-License-Identifier: MIT
// Our own small windowing layer: the few things the editor's flows need from
// a desktop (a main window with a menu, message boxes, a modal dialog built
// from a template with numbered controls, file choosers, a help viewer).
//
// Three backends implement these functions: platform/qt (the program's on
// Linux, on Qt Widgets), platform/win32 (the native Windows one, on USER32,
// GDI32 and COMDLG32) and platform/scripted (in memory, for tests: a script
// plays the user and every call is written to a transcript). A program links
// exactly one of them.
//
// Texts are 8-bit bytes (Latin-1 on screen), so any byte of an image's text
// area survives being shown in a field and read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resources/button_ids.hpp"

namespace quorvel::platform {

// ---- start and stop -------------------------------------------------------------
// Prepares the backend before the first window. Returns 0, or the exit code to
// end the program with after it has told the user why (no display, say).
int StartPlatform(int& argc, char** argv);

// ---- handles and messages -----------------------------------------------------
using Window = std::uintptr_t;  // 0 is "no window"

enum class Msg {
    kCreate,      // the window is being created (sent before CreateMainWindow returns)
    kPaint,       // the client area needs painting
    kCommand,     // a menu item or a dialog control: wparam is its id
    kClose,       // the close box, the system menu's Close or Alt+F4
    kDestroy,     // the window is being destroyed
    kInitDialog,  // a dialog is about to show: lparam is the creation parameter
};

using WindowProc = std::intptr_t (*)(Window, Msg, std::uintptr_t wparam, std::intptr_t lparam);
// A dialog procedure returns 1 when it handled the message, else 0.
using DialogProc = int (*)(Window, Msg, std::uintptr_t wparam, std::intptr_t lparam);

// Standard command ids of a dialog's Ok and Cancel buttons: Enter sends the Ok
// id, Escape the Cancel id. The resources place the buttons and own the ids.
inline constexpr int kIdOk = resources::kOkButton;
inline constexpr int kIdCancel = resources::kCancelButton;

// ---- the main window -----------------------------------------------------------
// A class of main windows: their procedure and their menu. A window's client
// area is white, painted anew whole when it is resized.
struct WindowClass {
    std::string name;
    WindowProc proc = nullptr;
    std::string menu;  // name of the menu resource; "" for none
};

// Returns 1 when the class was registered.
int RegisterWindowClass(const WindowClass& cls);

inline constexpr int kDefaultPosition = INT32_MIN;

// Creates a top-level window of a registered class; its procedure gets
// kCreate before this returns. Returns 0 on failure.
Window CreateMainWindow(const std::string& class_name, const std::string& title, int x, int y, int width, int height);
void ShowWindow(Window window);
void UpdateWindow(Window window);  // paints at once
// Sends kDestroy to the window's procedure, then removes the window.
void DestroyWindow(Window window);
// What a procedure does with a message it does not handle (kClose destroys the window).
std::intptr_t DefWindowProc(Window window, Msg msg, std::uintptr_t wparam, std::intptr_t lparam);
// Asks for the whole client area to be repainted.
void InvalidateRect(Window window, bool erase);

int ScreenWidth();
int ScreenHeight();

// Runs until PostQuitMessage; returns its exit code.
int RunMessageLoop();
void PostQuitMessage(int exit_code);

// ---- menus ---------------------------------------------------------------------
enum class MenuState { kEnabled = 0, kGrayed = 1 };
void EnableMenuItem(Window window, int command_id, MenuState state);

// ---- message boxes -------------------------------------------------------------
enum MessageBoxStyle : unsigned {
    kMbOk = 0x0000,
    kMbYesNo = 0x0004,
    kMbIconHand = 0x0010,  // stop sign
    kMbIconQuestion = 0x0020,
    kMbIconExclamation = 0x0030,
    kMbIconInformation = 0x0040,
};
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Shows a modal message box owned by owner; returns kIdOk, kIdYes or kIdNo.
int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned style);
void MessageBeep(unsigned type);

// ---- modal dialogs -------------------------------------------------------------
// Binds a dialog procedure for the time of one dialog. Returns 0 on failure.
using DialogProcInstance = std::uintptr_t;
DialogProcInstance MakeDialogProcInstance(DialogProc proc);
void FreeDialogProcInstance(DialogProcInstance instance);

// Runs the dialog of the named template modally over owner (which is disabled
// meanwhile). The procedure gets kInitDialog with param, then the user's
// commands. Returns what EndDialog was given, or -1 when the dialog could not
// be created.
int DialogBoxParam(const std::string& template_name, Window owner, DialogProcInstance proc, std::intptr_t param);
void EndDialog(Window dialog, int result);

// At most max_chars bytes of a control's text.
std::string GetDlgItemText(Window dialog, int id, std::size_t max_chars);
void SetDlgItemText(Window dialog, int id, std::string_view text);
void CheckDlgButton(Window dialog, int id, bool checked);
bool IsDlgButtonChecked(Window dialog, int id);
void SetFocusToItem(Window dialog, int id);
void SetWindowText(Window window, std::string_view text);  // a dialog's caption
// Draws text at (x, y) pixels from the top-left corner of a control's client
// area, in the default font and colours, over whatever the control shows. The
// control's own content does not change; the drawing stays until the control
// is edited or repainted.
void DrawTextOverItem(Window dialog, int id, int x, int y, std::string_view text);

// ---- file choosers -------------------------------------------------------------
enum FileChooserFlags : unsigned {
    kOfnFileMustExist = 0x1000,
    kOfnPathMustExist = 0x0800,
    kOfnHideReadOnly = 0x0004,
};

struct FileFilter {
    std::string description;  // "Binary Files (*.bin)"
    std::string pattern;      // "*.bin"; a pattern with no wildcard proposes a file name
};

struct FileChooser {
    Window owner = 0;
    std::vector<FileFilter> filters;
    int filter_index = 1;         // 1-based
    std::string* file = nullptr;  // in: the proposed name; out: the chosen path
    std::size_t max_file = 256;   // the buffer's size, NUL included
    std::string title;
    unsigned flags = 0;
    std::string default_extension;
};

// Run the chooser; true when the user confirmed a path, which is then in
// *chooser.file and whose folder becomes the current directory. On false,
// ChooserError() tells why: 0 the user cancelled, otherwise the chooser's
// error code (kChooserBufferTooSmall for a path that does not fit).
bool GetOpenFileName(FileChooser& chooser);
bool GetSaveFileName(FileChooser& chooser);
std::uint32_t ChooserError();
inline constexpr std::uint32_t kChooserBufferTooSmall = 12291;

// ---- help viewer ---------------------------------------------------------------
enum class HelpCommand { kIndex = 3, kQuit = 2 };
// kIndex opens file at its start in our help window; kQuit closes that window.
// Returns true on success; a file that cannot be found or read is reported to
// the user there, with the place looked at and the reason.
bool WinHelp(Window owner, const std::string& file, HelpCommand command);

}  // namespace quorvel::platform
