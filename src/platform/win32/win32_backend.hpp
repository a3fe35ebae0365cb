// SPDX-License-Identifier: MIT
// What the files of the Win32 backend share: the Windows headers (with the
// macros that would rename the layer's functions taken away) and the text
// conversions; with backend_common.hpp, what every backend shares.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commdlg.h>
#include <cderr.h>

// <windows.h> maps these names to their A or W functions; the layer has
// functions of the same names, which must keep them.
#undef MessageBox
#undef DialogBoxParam
#undef GetDlgItemText
#undef SetDlgItemText
#undef SetWindowText
#undef GetOpenFileName
#undef GetSaveFileName
#undef WinHelp
#undef DefWindowProc

#include <string>
#include <string_view>

#include "platform/backend_common.hpp"
#include "platform/platform.hpp"

namespace quorvel::platform::win32_backend {

inline HWND Hwnd(Window window) { return reinterpret_cast<HWND>(window); }
inline Window HandleOf(HWND hwnd) { return reinterpret_cast<Window>(hwnd); }

// Control and dialog texts are bytes shown as Latin-1: byte n is U+00nn.
std::wstring FromBytes(std::string_view text);

// The program's own icon (resource 1) for its windows, or the system's
// application icon where the program carries none (a test program).
HICON ProgramIcon();
// Back to bytes; a character outside Latin-1 (typed by the user) becomes '?'.
std::string ToBytes(std::wstring_view text);
// Captions and messages carry file names, which are UTF-8; anything that is
// not valid UTF-8 is shown as Latin-1.
std::wstring FromDisplayText(std::string_view text);
// File paths: UTF-8 both ways.
std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);

}  // namespace quorvel::platform::win32_backend
