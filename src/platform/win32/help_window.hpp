// SPDX-License-Identifier: MIT
// The help window of the Win32 backend: our help file drawn with GDI in a
// window of our own (WinHelp and an HTML browser are not to be had under
// Wine), as help_layout.hpp lays it out.
#pragma once

#include <string>

#include "platform/win32/help_layout.hpp"
#include "platform/win32/win32_backend.hpp"

namespace quorvel::platform::win32_backend {

// ---- for tests ----

// The help window, or nullptr while there is none.
HWND HelpWindowHandle();
// Its current layout, or nullptr while there is no window.
const HelpLayout* HelpWindowLayout();
// Where the message of a help file that cannot be opened goes instead of
// MessageBoxW (nullptr: back to MessageBoxW).
using HelpMessageBoxHook = void (*)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style);
void SetHelpMessageBoxHook(HelpMessageBoxHook hook);

}  // namespace quorvel::platform::win32_backend
