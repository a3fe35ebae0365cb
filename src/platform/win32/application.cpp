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

int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned style) {
    const std::wstring wide_text = FromDisplayText(text);
    const std::wstring wide_caption = FromDisplayText(caption);
    const int answer = MessageBoxW(Hwnd(owner), wide_text.c_str(), wide_caption.c_str(), style);
    switch (answer) {
        case IDYES: return kIdYes;
        case IDNO: return kIdNo;
        default: return kIdOk;
    }
}

void MessageBeep(unsigned type) { ::MessageBeep(type); }

}  // namespace quorvel::platform
