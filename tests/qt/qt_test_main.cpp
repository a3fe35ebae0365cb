// SPDX-License-Identifier: MIT
// The Qt tests' main: one QApplication for the process, made by the backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>

#include "platform/platform.hpp"

// Read by LeakSanitizer in the sanitizer build: fontconfig (under Qt's font
// database) keeps its caches until the process ends, which it counts as leaks.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists the tests without a display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // Qt writes settings and runtime files; keep them out of the user's home.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch directory\n");
        return 1;
    }
    QDir(scratch.path()).mkdir("config");
    QDir(scratch.path()).mkdir("runtime");
    QFile::setPermissions(scratch.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.filePath("runtime")).constData(), 1);
    // A decimal-comma locale where there is one, so that the locale test has
    // something to undo.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    std::setlocale(LC_NUMERIC, "C");

    if (const int code = quorvel::platform::StartPlatform(argc, argv)) return code;
    return RUN_ALL_TESTS();
}
