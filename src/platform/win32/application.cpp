// SPDX-License-Identifier: MIT
// Start-up, the message loop, the screen, message boxes and the text
// conversions (the help viewer is help_window.cpp).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "platform/win32/win32_backend.hpp"

namespace quorvel::platform {
namespace win32_backend {

std::wstring FromBytes(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string ToBytes(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

std::wstring FromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::wstring FromDisplayText(std::string_view text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    return n > 0 ? FromUtf8(text) : FromBytes(text);
}

HICON ProgramIcon() {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    return icon != nullptr ? icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

}  // namespace win32_backend

using namespace win32_backend;

int StartPlatform(int& /*argc*/, char** /*argv*/) { return 0; }

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void PostQuitMessage(int exit_code) { ::PostQuitMessage(exit_code); }

namespace win32_backend {
namespace {

// A Yes/No box has no close answer: only Yes or No end it. USER32's box gets
// its close box and Alt+F4 as WM_CLOSE and Escape as IDCANCEL, which Wine
// answers as Cancel; a subclass set as the box is made takes both away and
// grays the close box, as Windows shows it.
constexpr wchar_t kBoxProcProperty[] = L"Quorvel.YesNoBox.Proc";
thread_local HHOOK t_box_hook = nullptr;

LRESULT CALLBACK YesNoBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kBoxProcProperty));
    switch (message) {
        case WM_CLOSE: return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDCANCEL) return 0;
            break;
        case WM_INITDIALOG: {
            const LRESULT result = CallWindowProcW(original, hwnd, message, wparam, lparam);
            EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
            return result;
        }
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
            RemovePropW(hwnd, kBoxProcProperty);
            break;
        default: break;
    }
    return CallWindowProcW(original, hwnd, message, wparam, lparam);
}

// Set on this thread only while MessageBoxW makes its box: the first dialog
// window made is the box.
LRESULT CALLBACK BoxCreationHook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        const auto hwnd = reinterpret_cast<HWND>(wparam);
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (std::wstring_view(name) == L"#32770") {
            const LONG_PTR original = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
            if (SetPropW(hwnd, kBoxProcProperty, reinterpret_cast<HANDLE>(original))) {
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(YesNoBoxProc));
            }
            UnhookWindowsHookEx(t_box_hook);
            t_box_hook = nullptr;
            return 0;
        }
    }
    return CallNextHookEx(t_box_hook, code, wparam, lparam);
}

}  // namespace
}  // namespace win32_backend

int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned style) {
    const std::wstring wide_text = FromDisplayText(text);
    const std::wstring wide_caption = FromDisplayText(caption);
    const bool yes_no = (style & MB_TYPEMASK) == MB_YESNO;
    if (yes_no && t_box_hook == nullptr) {
        t_box_hook = SetWindowsHookExW(WH_CBT, BoxCreationHook, nullptr, GetCurrentThreadId());
    }
    const int answer = MessageBoxW(Hwnd(owner), wide_text.c_str(), wide_caption.c_str(), style);
    if (t_box_hook != nullptr) {  // no box was made
        UnhookWindowsHookEx(t_box_hook);
        t_box_hook = nullptr;
    }
    switch (answer) {
        case IDYES: return kIdYes;
        case IDNO: return kIdNo;
        default: return kIdOk;
    }
}

void MessageBeep(unsigned type) { ::MessageBeep(type); }

}  // namespace quorvel::platform
