// SPDX-License-Identifier: MIT
// The Win32 backend against USER32 itself: the dialog built from UserDlg1,
// the texts of its controls, its commands, and the main window's menu and
// messages. Needs a desktop (under Wine: a display); without one every test
// is skipped and says why.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_backend.hpp"
#include "desktop_test.hpp"
#include "resources/resources.hpp"

namespace quorvel::platform {
namespace {

namespace res = quorvel::resources;

using Win32Backend = test::DesktopTest;

// ---- the dialog ------------------------------------------------------------------

// What a test wants done inside the dialog, and what the dialog saw.
struct DialogRun {
    void (*on_init)(Window dialog) = nullptr;
    void (*on_command)(Window dialog, int id) = nullptr;  // after the default handling below
    bool handles_close = false;                           // else the close message is left alone
    std::vector<int> commands;                            // kCloseMessage for the close message
    std::string tx_at_close;                              // the first TX field's text then
};
DialogRun* g_run = nullptr;
constexpr int kCloseMessage = -1;

int RecordingProc(Window dialog, Msg msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg == Msg::kInitDialog) {
        g_run = reinterpret_cast<DialogRun*>(lparam);
        if (g_run->on_init != nullptr) g_run->on_init(dialog);
        return 1;
    }
    if (msg == Msg::kCommand) {
        g_run->commands.push_back(static_cast<int>(wparam));
        if (wparam == static_cast<std::uintptr_t>(kIdOk)) EndDialog(dialog, 70);
        if (wparam == static_cast<std::uintptr_t>(kIdCancel)) EndDialog(dialog, 71);
        if (g_run->on_command != nullptr) g_run->on_command(dialog, static_cast<int>(wparam));
        return 1;
    }
    if (msg == Msg::kClose) {
        g_run->commands.push_back(kCloseMessage);
        g_run->tx_at_close = GetDlgItemText(dialog, res::kTxFieldBase, 100);
        if (!g_run->handles_close) return 0;
        EndDialog(dialog, 72);  // as a procedure that reads the fields back
        return 1;
    }
    return 0;
}

int RunDialog(DialogRun& run) {
    const DialogProcInstance instance = MakeDialogProcInstance(RecordingProc);
    const int result = DialogBoxParam(res::kFrequencyDialog, 0, instance, reinterpret_cast<std::intptr_t>(&run));
    FreeDialogProcInstance(instance);
    return result;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// Every control of the template, in order, is a child of the dialog with
// its id, class, style bits, text and place (dialog units mapped by the
// dialog's own font).
TEST_F(Win32Backend, DialogHasEveryControlOfTheTemplateWhereItSays) {
    DialogRun run;
    run.on_init = [](Window dialog) {
        const res::DialogTemplate& tmpl = *res::FindDialog(res::kFrequencyDialog);
        HWND hwnd = win32_backend::Hwnd(dialog);
        EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
        std::vector<HWND> children;
        for (HWND c = GetWindow(hwnd, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
        ASSERT_EQ(children.size(), tmpl.controls.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            const res::ControlTemplate& ctl = tmpl.controls[i];
            HWND c = children[i];
            SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(ctl.id));
            EXPECT_EQ(static_cast<int>(static_cast<short>(GetDlgCtrlID(c))), ctl.id);
            const LONG style = GetWindowLongW(c, GWL_STYLE);
            EXPECT_EQ((style & WS_TABSTOP) != 0, (ctl.style & res::kTabStop) != 0);
            // USER32 gives a bordered edit field of a dialog the sunken
            // edge in place of the thin border.
            const LONG ex_style = GetWindowLongW(c, GWL_EXSTYLE);
            EXPECT_EQ((style & WS_BORDER) != 0 || (ex_style & WS_EX_CLIENTEDGE) != 0, (ctl.style & res::kBorder) != 0);
            switch (ctl.kind) {
                case res::ControlKind::kEdit:
                    EXPECT_EQ(ClassOf(c), L"Edit");
                    EXPECT_EQ((style & ES_MULTILINE) != 0, (ctl.style & res::kMultiLine) != 0);
                    break;
                case res::ControlKind::kStatic: EXPECT_EQ(ClassOf(c), L"Static"); break;
                case res::ControlKind::kGrayFrame:
                    EXPECT_EQ(ClassOf(c), L"Static");
                    EXPECT_EQ(style & SS_TYPEMASK, SS_GRAYFRAME);
                    break;
                case res::ControlKind::kAutoCheckBox:
                    EXPECT_EQ(ClassOf(c), L"Button");
                    EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
                    break;
                case res::ControlKind::kPushButton:
                    EXPECT_EQ(ClassOf(c), L"Button");
                    EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
                    break;
            }
            wchar_t text[64] = {};
            GetWindowTextW(c, text, 64);
            EXPECT_EQ(std::wstring(text), win32_backend::FromBytes(ctl.text));
            RECT want{ctl.x, ctl.y, ctl.x + ctl.width, ctl.y + ctl.height};
            MapDialogRect(hwnd, &want);
            RECT got;
            GetWindowRect(c, &got);
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&got), 2);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.bottom, want.bottom);
            if (ctl.kind != res::ControlKind::kAutoCheckBox) {
                EXPECT_EQ(got.right, want.right);
                continue;
            }
            // A check box may be wider than the template says, so that its
            // box and its whole text fit.
            EXPECT_GE(got.right, want.right);
            HDC dc = GetDC(c);
            const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
            SIZE extent{};
            GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &extent);
            SelectObject(dc, old);
            ReleaseDC(c, dc);
            EXPECT_GE(got.right - got.left, GetSystemMetrics(SM_CXMENUCHECK) + extent.cx);
        }
        EndDialog(dialog, 5);
    };
    EXPECT_EQ(RunDialog(run), 5);
}

// Fields hold bytes: each of the 255 non-NUL bytes comes back as it went in;
// max_chars cuts; a character outside Latin-1 comes back as '?'.
TEST_F(Win32Backend, FieldTextsAreBytes) {
    DialogRun run;
    run.on_init = [](Window dialog) {
        std::string all;
        for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
        for (const int id : {res::kTxFieldBase, res::kTuneupFieldBase + 1, res::kTxRangeLabel}) {
            SCOPED_TRACE(id);
            SetDlgItemText(dialog, id, all);
            // A multi-line field keeps CR LF as it is; the others do too.
            EXPECT_EQ(GetDlgItemText(dialog, id, 1000), all);
            EXPECT_EQ(GetDlgItemText(dialog, id, 3), all.substr(0, 3));
            EXPECT_EQ(GetDlgItemText(dialog, id, 0), "");
        }
        SetDlgItemTextW(win32_backend::Hwnd(dialog), res::kRxFieldBase, L"28\u20AC5\u00E9");
        EXPECT_EQ(GetDlgItemText(dialog, res::kRxFieldBase, 100), "28?5\xE9");
        EXPECT_EQ(GetDlgItemText(dialog, 999, 100), "");  // no such control
        EndDialog(dialog, 0);
    };
    EXPECT_EQ(RunDialog(run), 0);
}

TEST_F(Win32Backend, CheckBoxesKeepTheirState) {
    DialogRun run;
    run.on_init = [](Window dialog) {
        for (const int id : {res::kUpdateFpgaBox, res::kRangeCheckBox}) {
            for (const bool state : {true, false, true}) {
                CheckDlgButton(dialog, id, state);
                EXPECT_EQ(IsDlgButtonChecked(dialog, id), state) << id;
            }
        }
        CheckDlgButton(dialog, res::kUpdateFpgaBox, false);
        EXPECT_TRUE(IsDlgButtonChecked(dialog, res::kRangeCheckBox));
        EXPECT_FALSE(IsDlgButtonChecked(dialog, res::kUpdateFpgaBox));
        EndDialog(dialog, 0);
    };
    RunDialog(run);
}

// Clicks, Enter and Escape reach the procedure as commands with the
// control's id; a field's own notifications (EN_CHANGE from a new text,
// focus changes) do not. The close box and Alt+F4 are the close message,
// with the fields still there to be read; Cancel follows only when the
// procedure leaves it alone.
TEST_F(Win32Backend, ClicksEnterAndEscapeAreCommandsFieldNotificationsAreNot) {
    struct Case {
        const char* name;
        void (*act)(HWND dialog);
        std::vector<int> commands;
        int result;
        bool handles_close = true;
    };
    // Alt+F4 as the keyboard sends it, to the field with the focus.
    const auto alt_f4 = [](HWND d) {
        HWND field = GetDlgItem(d, res::kRxFieldBase);
        const LPARAM alt_down = 1 | (1 << 29);
        PostMessageW(field, WM_SYSKEYDOWN, VK_MENU, alt_down);
        PostMessageW(field, WM_SYSKEYDOWN, VK_F4, alt_down | (0x3E << 16));
    };
    const Case cases[] = {
        {"click Copy From RX, then Ok",
         [](HWND d) {
             PostMessageW(GetDlgItem(d, res::kCopyFromRxButton), BM_CLICK, 0, 0);
             PostMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
         },
         {res::kCopyFromRxButton, kIdOk},
         70},
        {"Enter in a field",
         [](HWND d) {
             HWND field = GetDlgItem(d, res::kTxFieldBase);
             SetFocus(field);
             PostMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
         },
         {kIdOk},
         70},
        {"Escape",
         [](HWND d) { PostMessageW(GetDlgItem(d, res::kRxFieldBase), WM_KEYDOWN, VK_ESCAPE, 1); },
         {kIdCancel},
         71},
        {"close box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, {kCloseMessage}, 72},
        {"Alt+F4", alt_f4, {kCloseMessage}, 72},
        {"the close message left alone: Cancel",
         [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); },
         {kCloseMessage, kIdCancel},
         71,
         false},
    };
    static const Case* current = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        DialogRun run;
        run.handles_close = c.handles_close;
        run.on_init = [](Window dialog) {
            SetDlgItemText(dialog, res::kTxFieldBase, "28.125");  // sends EN_CHANGE
            SetFocusToItem(dialog, res::kRxFieldBase);            // EN_KILLFOCUS, EN_SETFOCUS
            EXPECT_EQ(GetFocus(), GetDlgItem(win32_backend::Hwnd(dialog), res::kRxFieldBase));
            current->act(win32_backend::Hwnd(dialog));
        };
        EXPECT_EQ(RunDialog(run), c.result);
        EXPECT_EQ(run.commands, c.commands);
        if (c.commands.front() == kCloseMessage) {
            EXPECT_EQ(run.tx_at_close, "28.125");
        }
    }
}

// Black pixels in a control's client area, from (0, 0) to (width, height).
int DarkPixels(Window dialog, int id, int width, int height) {
    HWND item = GetDlgItem(win32_backend::Hwnd(dialog), id);
    HDC dc = GetDC(item);
    int dark = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (GetPixel(dc, x, y) == RGB(0, 0, 0)) ++dark;
        }
    }
    ReleaseDC(item, dc);
    return dark;
}

// The mark is drawn over an empty field without changing its text, and goes
// when the field is drawn anew.
TEST_F(Win32Backend, TextOverAFieldIsDrawnAndGoesWithTheNextRepaint) {
    DialogRun run;
    // The modal loop shows the dialog once its queue is empty; a timer's
    // message comes only then. It clicks Copy From RX.
    static HWND shown_dialog = nullptr;
    run.on_init = [](Window dialog) {
        shown_dialog = win32_backend::Hwnd(dialog);
        SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            PostMessageW(shown_dialog, WM_COMMAND, MAKEWPARAM(res::kCopyFromRxButton, BN_CLICKED), 0);
        });
    };
    run.on_command = [](Window dialog, int id) {
        if (id != res::kCopyFromRxButton) return;
        const int field = res::kTxFieldBase + 3;
        EXPECT_TRUE(IsWindowVisible(win32_backend::Hwnd(dialog)));
        UpdateWindow(win32_backend::Hwnd(dialog));
        EXPECT_EQ(DarkPixels(dialog, field, 40, 14), 0);
        DrawTextOverItem(dialog, field, 4, 4, "???????");
        EXPECT_GT(DarkPixels(dialog, field, 40, 14), 10);
        EXPECT_EQ(DarkPixels(dialog, field + 1, 40, 14), 0);  // its neighbour is untouched
        EXPECT_EQ(GetDlgItemText(dialog, field, 100), "");
        SetDlgItemText(dialog, field, "");
        UpdateWindow(GetDlgItem(win32_backend::Hwnd(dialog), field));
        EXPECT_EQ(DarkPixels(dialog, field, 40, 14), 0);
        EndDialog(dialog, 3);
    };
    EXPECT_EQ(RunDialog(run), 3);
}

TEST_F(Win32Backend, DialogThatCannotBeMadeReturnsMinusOne) {
    const DialogProcInstance instance = MakeDialogProcInstance(RecordingProc);
    EXPECT_EQ(DialogBoxParam("NoSuchDialog", 0, instance, 0), -1);
    FreeDialogProcInstance(instance);
    EXPECT_EQ(DialogBoxParam(res::kFrequencyDialog, 0, instance, 0), -1);  // freed
    EXPECT_EQ(MakeDialogProcInstance(nullptr), 0u);
}

// ---- the main window ------------------------------------------------------------

std::vector<std::pair<Msg, std::uintptr_t>> g_messages;
bool g_refuse_create = false;

std::intptr_t MainProc(Window window, Msg msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg != Msg::kPaint) g_messages.push_back({msg, wparam});
    if (msg == Msg::kCreate && g_refuse_create) return -1;
    if (msg == Msg::kDestroy) PostQuitMessage(9);
    return DefWindowProc(window, msg, wparam, lparam);
}

TEST_F(Win32Backend, MainWindowMenuAndMessages) {
    WindowClass cls;
    cls.name = "Win32BackendTest";
    cls.proc = MainProc;
    cls.menu = res::kMainMenu;
    ASSERT_EQ(RegisterWindowClass(cls), 1);
    cls.menu = "NoSuchMenu";
    EXPECT_EQ(RegisterWindowClass(cls), 0);

    g_messages.clear();
    g_refuse_create = true;
    EXPECT_EQ(CreateMainWindow("Win32BackendTest", "t", kDefaultPosition, kDefaultPosition, 300, 200), 0u);
    EXPECT_EQ(CreateMainWindow("NoSuchClass", "t", 0, 0, 300, 200), 0u);
    g_refuse_create = false;

    g_messages.clear();
    const Window window = CreateMainWindow("Win32BackendTest", "Caption \xE9", 10, 20, 300, 200);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(g_messages.size(), 1u);  // kCreate, before CreateMainWindow returned
    EXPECT_EQ(g_messages[0].first, Msg::kCreate);
    HWND hwnd = win32_backend::Hwnd(window);
    wchar_t title[32] = {};
    GetWindowTextW(hwnd, title, 32);
    EXPECT_EQ(std::wstring(title), L"Caption \u00E9");

    // The bar: each popup with its items and ids, Help at the right end.
    HMENU bar = GetMenu(hwnd);
    const res::MenuTemplate& menu = *res::FindMenu(res::kMainMenu);
    ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(menu.popups.size()));
    for (int p = 0; p < GetMenuItemCount(bar); ++p) {
        const res::MenuPopup& popup = menu.popups[static_cast<std::size_t>(p)];
        SCOPED_TRACE(popup.text);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        ASSERT_TRUE(GetMenuItemInfoW(bar, static_cast<UINT>(p), TRUE, &info));
        EXPECT_EQ((info.fType & MFT_RIGHTJUSTIFY) != 0, popup.at_right);
        ASSERT_EQ(GetMenuItemCount(info.hSubMenu), static_cast<int>(popup.items.size()));
        for (std::size_t i = 0; i < popup.items.size(); ++i) {
            const UINT state = GetMenuState(info.hSubMenu, static_cast<UINT>(i), MF_BYPOSITION);
            if (popup.items[i].text.empty()) {
                EXPECT_TRUE(state & MF_SEPARATOR);
            } else {
                EXPECT_EQ(GetMenuItemID(info.hSubMenu, static_cast<int>(i)), static_cast<UINT>(popup.items[i].id));
            }
        }
    }
    EnableMenuItem(window, res::kCmdSave, MenuState::kGrayed);
    EXPECT_TRUE(GetMenuState(bar, res::kCmdSave, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(bar, res::kCmdOpen, MF_BYCOMMAND) & MF_GRAYED);
    EnableMenuItem(window, res::kCmdSave, MenuState::kEnabled);
    EXPECT_FALSE(GetMenuState(bar, res::kCmdSave, MF_BYCOMMAND) & MF_GRAYED);

    // A menu command, then the close box: DefWindowProc destroys the
    // window, whose kDestroy ends the loop with its code.
    g_messages.clear();
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(res::kCmdAbout, 0), 0);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 9);
    const std::vector<std::pair<Msg, std::uintptr_t>> want = {
        {Msg::kCommand, res::kCmdAbout}, {Msg::kClose, 0}, {Msg::kDestroy, 0}};
    EXPECT_EQ(g_messages, want);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Win32Backend, QuitPostedBeforeTheLoopEndsItAtOnce) {
    PostQuitMessage(4);
    EXPECT_EQ(RunMessageLoop(), 4);
}

// ---- message boxes --------------------------------------------------------------

namespace box_test {

constexpr wchar_t kCaption[] = L"Win32 backend box";

// The "user": a look at the close box, the way out under test, then (once
// that has been handled) a look whether the box is still there and a click
// on Yes.
void (*g_way_out)(HWND box) = nullptr;
bool g_close_grayed = false;
bool g_open_after = false;
int g_tick = 0;

void CALLBACK Act(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = FindWindowW(L"#32770", kCaption);
    if (g_tick == 0) {
        if (box == nullptr) return;  // not up yet
        g_close_grayed = (GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
        g_way_out(box);
        g_tick = 1;
        return;
    }
    KillTimer(nullptr, timer);
    g_open_after = box != nullptr && IsWindowVisible(box);
    if (g_open_after) PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
}

}  // namespace box_test

// A Yes/No box has no answer for its close box, Alt+F4 or Escape: only Yes
// or No end it, and its close box is grayed. An Ok box closes by its close
// box, answering Ok.
TEST_F(Win32Backend, AYesNoBoxIsEndedOnlyByItsButtons) {
    using namespace box_test;
    struct Case {
        const char* name;
        unsigned style;
        void (*way_out)(HWND box);
        bool open_after;
        int result;
    };
    const auto close_box = [](HWND box) { PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); };
    const auto alt_f4 = [](HWND box) {
        HWND focus = GetDlgItem(box, IDYES) != nullptr ? GetDlgItem(box, IDYES) : GetDlgItem(box, IDOK);
        PostMessageW(focus, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29) | (0x3E << 16));
    };
    const auto escape = [](HWND box) { PostMessageW(GetDlgItem(box, IDYES), WM_KEYDOWN, VK_ESCAPE, 1); };
    const Case cases[] = {
        {"Yes/No: the close box", kMbYesNo | kMbIconQuestion, close_box, true, kIdYes},
        {"Yes/No: WM_CLOSE", kMbYesNo, [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, true, kIdYes},
        {"Yes/No: Alt+F4", kMbYesNo | kMbIconQuestion, alt_f4, true, kIdYes},
        {"Yes/No: Escape", kMbYesNo | kMbIconQuestion, escape, true, kIdYes},
        {"Ok: the close box", kMbOk | kMbIconExclamation, close_box, false, kIdOk},
        {"Ok: Alt+F4", kMbOk, alt_f4, false, kIdOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_way_out = c.way_out;
        g_open_after = !c.open_after;
        g_tick = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, Act);
        EXPECT_EQ(
            MessageBox(0, "Do you want to quit without saving your data?", win32_backend::ToUtf8(kCaption), c.style),
            c.result);
        KillTimer(nullptr, timer);
        EXPECT_EQ(g_close_grayed, c.open_after);
        if (c.open_after) {
            EXPECT_TRUE(g_open_after) << "the box ended before Yes was clicked";
        } else {
            EXPECT_EQ(g_tick, 1) << "the box did not end by its way out";
        }
    }
}

// ---- the file choosers ----------------------------------------------------------

namespace chooser_test {

constexpr wchar_t kTitle[] = L"Win32 backend chooser";
constexpr int kFileNameBox = 0x047C;  // the Explorer-style chooser's file name box (cmb13)

// What the "user" does in the chooser: type a name and press Open, or Cancel;
// and the folder the chooser showed.
std::wstring g_typed;
bool g_cancel = false;
std::wstring g_shown_folder;

void CALLBACK Act(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND chooser = FindWindowW(nullptr, kTitle);
    if (chooser == nullptr) return;  // not up yet
    KillTimer(nullptr, timer);
    wchar_t folder[MAX_PATH] = {};
    SendMessageW(chooser, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    g_shown_folder = folder;
    if (g_cancel) {
        PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
    } else {
        SetDlgItemTextW(chooser, kFileNameBox, g_typed.c_str());
        PostMessageW(chooser, WM_COMMAND, IDOK, 0);
    }
}

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"quorvel-win32-test";
    CreateDirectoryW(folder.c_str(), nullptr);
    wchar_t full[MAX_PATH];
    GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    return full;
}

std::wstring CurrentFolder() {
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    return cwd;
}

}  // namespace chooser_test

// The chooser opens in the current folder, not in the one Windows remembers
// from the pick before; the chosen path comes back as UTF-8 and its folder
// becomes the current one; a name typed without an extension stays so. One
// that does not fit max_file, or a cancel, leaves *file alone.
TEST_F(Win32Backend, ChoosersReturnUtf8PathsAndTheirErrors) {
    using namespace chooser_test;
    const std::wstring folder = TempFolder();
    const std::wstring name = L"\u00E9t\u00E9.bin";  // "été.bin"
    const std::wstring path = folder + L"\\" + name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    const std::string path_utf8 = win32_backend::ToUtf8(path);

    struct Case {
        const char* name;
        bool save;
        bool cancel;
        std::size_t max_file;
        bool ok;
        std::uint32_t error;
        const wchar_t* bare_name = nullptr;  // typed in place of the file's full path
    };
    const Case cases[] = {
        {"open an existing file", false, false, 256, true, 0},
        // The pick before was in the file's folder, the current folder is another.
        {"save a name without an extension", true, false, 256, true, 0, L"plan"},
        {"save over it", true, false, 256, true, 0},
        {"a path longer than max_file", false, false, 8, false, kChooserBufferTooSmall},
        {"a path that fits as UTF-16 but not as UTF-8", false, false, path.size() + 1, false, kChooserBufferTooSmall},
        {"cancel", false, true, 256, false, 0},
    };
    const std::wstring start = CurrentFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCurrentDirectoryW(start.c_str());
        g_typed = c.bare_name != nullptr ? c.bare_name : path;
        g_cancel = c.cancel;
        g_shown_folder.clear();
        std::string file;
        FileChooser chooser;
        chooser.filters = {{"Binary Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}};
        chooser.file = &file;
        chooser.max_file = c.max_file;
        chooser.title = win32_backend::ToUtf8(kTitle);
        chooser.flags = c.save ? kOfnHideReadOnly : (kOfnFileMustExist | kOfnPathMustExist | kOfnHideReadOnly);
        SetTimer(nullptr, 0, 100, Act);
        const bool ok = c.save ? GetSaveFileName(chooser) : GetOpenFileName(chooser);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(ChooserError(), c.error);
        EXPECT_EQ(win32_backend::ToUtf8(g_shown_folder), win32_backend::ToUtf8(start));
        if (c.ok && c.bare_name != nullptr) {
            EXPECT_EQ(file, win32_backend::ToUtf8(start + L"\\" + c.bare_name));
            EXPECT_EQ(CurrentFolder(), start);
        } else if (c.ok) {
            EXPECT_EQ(file, path_utf8);
            EXPECT_EQ(CurrentFolder(), folder);
        } else {
            EXPECT_EQ(file, "");
        }
    }
    SetCurrentDirectoryW(start.c_str());
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace quorvel::platform
