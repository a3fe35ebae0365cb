// SPDX-License-Identifier: MIT
// Modal dialogs: an in-memory DLGTEMPLATE built from the template data, run
// by DialogBoxIndirectParamW, and the functions on its controls.
#include <cstring>
#include <map>
#include <vector>

#include "platform/win32/win32_backend.hpp"
#include "resources/resources.hpp"

namespace quorvel::platform {
namespace win32_backend {

// The in-memory form of a dialog template: DLGTEMPLATE with DS_SETFONT
// (caption, font size and name), then one DWORD-aligned DLGITEMTEMPLATE per
// control, whose class is given by its predefined atom.
class TemplateWriter {
public:
    explicit TemplateWriter(const resources::DialogTemplate& tmpl) {
        DWORD style = WS_POPUP | DS_SETFONT;
        if (tmpl.style & resources::kCaption) style |= WS_CAPTION;
        if (tmpl.style & resources::kSystemMenu) style |= WS_SYSMENU;
        if (tmpl.style & resources::kModalFrame) style |= DS_MODALFRAME;
        Dword(style);
        Dword(0);  // extended style
        Word(static_cast<WORD>(tmpl.controls.size()));
        Short(tmpl.x);
        Short(tmpl.y);
        Short(tmpl.width);
        Short(tmpl.height);
        Word(0);  // no menu
        Word(0);  // the predefined dialog class
        String(FromBytes(tmpl.caption));
        Word(static_cast<WORD>(tmpl.point_size));
        String(FromBytes(tmpl.font));
        for (const resources::ControlTemplate& c : tmpl.controls) Control(c);
    }

    const void* data() const { return words_.data(); }

private:
    static constexpr WORD kButton = 0x0080;
    static constexpr WORD kEdit = 0x0081;
    static constexpr WORD kStatic = 0x0082;

    void Word(WORD w) { words_.push_back(w); }
    void Short(int v) { words_.push_back(static_cast<WORD>(static_cast<short>(v))); }
    void Dword(DWORD d) {
        words_.push_back(LOWORD(d));
        words_.push_back(HIWORD(d));
    }
    void String(const std::wstring& s) {
        for (const wchar_t c : s) words_.push_back(static_cast<WORD>(c));
        words_.push_back(0);
    }
    void AlignToDword() {
        if (words_.size() % 2 != 0) words_.push_back(0);
    }

    void Control(const resources::ControlTemplate& c) {
        DWORD style = WS_CHILD | WS_VISIBLE;
        if (c.style & resources::kTabStop) style |= WS_TABSTOP;
        if (c.style & resources::kBorder) style |= WS_BORDER;
        WORD atom = kStatic;
        switch (c.kind) {
            case resources::ControlKind::kEdit:
                atom = kEdit;
                style |= ES_LEFT | ES_AUTOHSCROLL;
                if (c.style & resources::kMultiLine) style |= ES_MULTILINE;
                break;
            case resources::ControlKind::kStatic: style |= SS_LEFT; break;
            case resources::ControlKind::kAutoCheckBox:
                atom = kButton;
                style |= BS_AUTOCHECKBOX;
                break;
            case resources::ControlKind::kPushButton:
                atom = kButton;
                style |= BS_PUSHBUTTON;  // none is the default: Enter is the Ok id
                break;
            case resources::ControlKind::kGrayFrame: style |= SS_GRAYFRAME; break;
        }
        AlignToDword();
        Dword(style);
        Dword(0);  // extended style
        Short(c.x);
        Short(c.y);
        Short(c.width);
        Short(c.height);
        Word(static_cast<WORD>(c.id));  // -1 is 0xFFFF, the id of a control never addressed
        Word(0xFFFF);
        Word(atom);
        String(FromBytes(c.text));
        Word(0);  // no creation data
    }

    std::vector<WORD> words_;  // WORD-aligned from the start (vector storage is)
};

namespace {

// What WM_INITDIALOG brings: the layer's procedure and its parameter.
struct DialogStart {
    DialogProc proc;
    std::intptr_t param;
};

// The width a check box needs for its box and its whole text in its font.
int CheckBoxWidthNeeded(HWND item) {
    wchar_t text[128] = {};
    const int length = GetWindowTextW(item, text, 128);
    HDC dc = GetDC(item);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(item, dc);
    // The box, the gap after it and a character's room for the focus frame.
    return GetSystemMetrics(SM_CXMENUCHECK) + 2 * GetSystemMetrics(SM_CXEDGE) + extent.cx + metrics.tmAveCharWidth;
}

// The template's widths are dialog units, which grow with the font; the box
// drawn before the text grows with the screen's DPI, and at 144 DPI it pushes
// the last letters of "Range Check" out. A check box too narrow for its text
// is widened to fit (never narrowed, never moved).
BOOL CALLBACK FitCheckBox(HWND item, LPARAM) {
    wchar_t name[16] = {};
    GetClassNameW(item, name, 16);
    if (lstrcmpiW(name, L"Button") != 0 || (GetWindowLongW(item, GWL_STYLE) & BS_TYPEMASK) != BS_AUTOCHECKBOX) {
        return TRUE;
    }
    RECT r;
    GetWindowRect(item, &r);
    const int needed = CheckBoxWidthNeeded(item);
    if (needed > r.right - r.left) {
        SetWindowPos(item, nullptr, 0, 0, needed, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

INT_PTR CALLBACK TemplateDialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        EnumChildWindows(hwnd, FitCheckBox, 0);
        const auto* start = reinterpret_cast<const DialogStart*>(lparam);
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(start->proc));
        // Nonzero: Windows puts the focus on the first tab stop; zero: the
        // procedure has put it where it wants it.
        return Deliver(start->proc, HandleOf(hwnd), Msg::kInitDialog, 0, start->param);
    }
    const auto proc = reinterpret_cast<DialogProc>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (proc == nullptr) return FALSE;
    // The close box, the system menu's Close and Alt+F4 come as WM_CLOSE,
    // which the dialog manager would turn into IDCANCEL: they are the close
    // message, and Cancel only for a procedure that leaves it alone.
    if (message == WM_CLOSE) {
        if (Deliver(proc, HandleOf(hwnd), Msg::kClose, 0, 0) == 0)
            Deliver(proc, HandleOf(hwnd), Msg::kCommand, kIdCancel, 0);
        return TRUE;
    }
    // Button clicks, Enter (IDOK) and Escape (IDCANCEL) come as BN_CLICKED
    // or with no notification at all; the edit fields' own notifications
    // (EN_CHANGE...) are not the layer's commands.
    if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
        return Deliver(proc, HandleOf(hwnd), Msg::kCommand, LOWORD(wparam), 0);
    }
    return FALSE;
}

HWND Item(Window dialog, int id) { return GetDlgItem(Hwnd(dialog), id); }

}  // namespace
}  // namespace win32_backend

using namespace win32_backend;

DialogProcInstance MakeDialogProcInstance(DialogProc proc) { return BindDialogProc(proc); }
void FreeDialogProcInstance(DialogProcInstance instance) { UnbindDialogProc(instance); }

int DialogBoxParam(const std::string& template_name, Window owner, DialogProcInstance proc, std::intptr_t param) {
    const resources::DialogTemplate* tmpl = resources::FindDialog(template_name);
    const DialogProc bound = BoundDialogProc(proc);
    if (tmpl == nullptr || bound == nullptr) return -1;
    const TemplateWriter writer(*tmpl);
    DialogStart start{bound, param};
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), static_cast<LPCDLGTEMPLATEW>(writer.data()), Hwnd(owner),
                                TemplateDialogProc, reinterpret_cast<LPARAM>(&start));
    return static_cast<int>(result);
}

void EndDialog(Window dialog, int result) { ::EndDialog(Hwnd(dialog), result); }

std::string GetDlgItemText(Window dialog, int id, std::size_t max_chars) {
    HWND item = Item(dialog, id);
    if (item == nullptr || max_chars == 0) return {};
    const int length = GetWindowTextLengthW(item);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(item, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    std::string bytes = ToBytes(text);
    if (bytes.size() > max_chars) bytes.resize(max_chars);
    return bytes;
}

void SetDlgItemText(Window dialog, int id, std::string_view text) {
    SetDlgItemTextW(Hwnd(dialog), id, FromBytes(text).c_str());
    // Drawn anew even when the text is the same: that takes away any text
    // DrawTextOverItem put over it (an edit field repaints only what changed).
    if (HWND item = Item(dialog, id)) ::InvalidateRect(item, nullptr, TRUE);
}

void CheckDlgButton(Window dialog, int id, bool checked) {
    ::CheckDlgButton(Hwnd(dialog), id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool IsDlgButtonChecked(Window dialog, int id) { return ::IsDlgButtonChecked(Hwnd(dialog), id) == BST_CHECKED; }

void SetFocusToItem(Window dialog, int id) {
    if (HWND item = Item(dialog, id)) SetFocus(item);
}

void SetWindowText(Window window, std::string_view text) {
    SetWindowTextW(Hwnd(window), FromDisplayText(text).c_str());
}

void DrawTextOverItem(Window dialog, int id, int x, int y, std::string_view text) {
    HWND item = Item(dialog, id);
    if (item == nullptr) return;
    // The control's client DC as it comes: the default font, black on an
    // opaque white. The next repaint of the control takes the text away.
    HDC dc = GetDC(item);
    if (dc == nullptr) return;
    const std::wstring wide = FromBytes(text);
    TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
    ReleaseDC(item, dc);
}

}  // namespace quorvel::platform
