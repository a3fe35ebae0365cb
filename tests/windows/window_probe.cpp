// SPDX-License-Identifier: MIT
// What a user sees of another program's windows, as one JSON document on
// standard output: every visible top-level window (title, class, process,
// screen rectangle, whether it is enabled and active, which control has the
// keyboard focus), and with `--controls`
// each one's controls (id, class, style, rectangle, text). The editor
// session test reads the screen through it: the texts its keystrokes typed,
// where a field is for the pixels of its marks, which box asks what.
//
// Usage: window_probe.exe [--controls]
#ifndef UNICODE
#define UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c) & 0xFFFFu);
            out += escaped;
        }
    }
    return out + "\"";
}

// A control's text by WM_GETTEXT, which the system carries across processes
// (GetWindowText would give another process's edit field's caption only).
std::wstring TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                        2000, &copied);
    return std::wstring(buffer.data(), copied);
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[128] = {};
    GetClassNameW(hwnd, name, 128);
    return name;
}

std::string Rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    char text[96];
    std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return text;
}

std::string ClientRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    char text[96];
    std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", origin.x, origin.y, r.right, r.bottom);
    return text;
}

struct Listing {
    bool controls = false;
    std::vector<std::string> windows;
};

BOOL CALLBACK AddControl(HWND hwnd, LPARAM param) {
    auto& out = *reinterpret_cast<std::vector<std::string>*>(param);
    char head[160];
    std::snprintf(head, sizeof head, "{\"id\": %d, \"style\": %lu, \"visible\": %s, ", GetDlgCtrlID(hwnd),
                  static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)),
                  IsWindowVisible(hwnd) ? "true" : "false");
    out.push_back(std::string(head) + "\"class\": " + Json(ClassOf(hwnd)) + ", \"rect\": " + Rect(hwnd) +
                  ", \"client\": " + ClientRect(hwnd) + ", \"text\": " + Json(TextOf(hwnd)) + "}");
    return TRUE;
}

BOOL CALLBACK AddWindow(HWND hwnd, LPARAM param) {
    auto& listing = *reinterpret_cast<Listing*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    const std::wstring cls = ClassOf(hwnd);
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
    // The control with the keyboard focus (and so the caret), when it is one of this window's.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    const bool focused = GetGUIThreadInfo(thread, &gui) && gui.hwndFocus != nullptr && IsChild(hwnd, gui.hwndFocus);
    char head[200];
    std::snprintf(head, sizeof head, "{\"pid\": %lu, \"enabled\": %s, \"foreground\": %s, \"focus\": %d, ",
                  static_cast<unsigned long>(pid), IsWindowEnabled(hwnd) ? "true" : "false",
                  GetForegroundWindow() == hwnd ? "true" : "false", focused ? GetDlgCtrlID(gui.hwndFocus) : 0);
    std::string entry = std::string(head) + "\"title\": " + Json(TextOf(hwnd)) + ", \"class\": " + Json(cls) +
                        ", \"rect\": " + Rect(hwnd) + ", \"client\": " + ClientRect(hwnd);
    if (listing.controls) {
        std::vector<std::string> controls;
        EnumChildWindows(hwnd, AddControl, reinterpret_cast<LPARAM>(&controls));
        entry += ", \"controls\": [";
        for (std::size_t i = 0; i < controls.size(); ++i) entry += (i ? ",\n    " : "\n    ") + controls[i];
        entry += "]";
    }
    listing.windows.push_back(entry + "}");
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Listing listing;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--controls") == 0) {
            listing.controls = true;
        } else {
            std::fputs("usage: window_probe.exe [--controls]\n", stderr);
            return 2;
        }
    }
    EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&listing));
    std::string out = "[";
    for (std::size_t i = 0; i < listing.windows.size(); ++i) out += (i ? ",\n  " : "\n  ") + listing.windows[i];
    out += "\n]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
