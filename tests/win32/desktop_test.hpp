// SPDX-License-Identifier: MIT
// The fixture of the Win32 backend tests: windows need a desktop (under
// Wine: a display), and without one each test is skipped and says why.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32/win32_backend.hpp"

namespace quorvel::platform::test {

inline bool HaveDesktop() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    ::DestroyWindow(probe);
    return true;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool desktop = HaveDesktop();
        if (!desktop) GTEST_SKIP() << "no desktop to create windows on (under Wine: set DISPLAY)";
    }
};

}  // namespace quorvel::platform::test
