// SPDX-License-Identifier: MIT
// What every real backend of the platform layer does alike, whatever its
// toolkit (backend_common.cpp is compiled into each of them).
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.hpp"

namespace quorvel::platform {

// The most a help document, or any file it names, may hold.
inline constexpr std::size_t kMaxHelpFileBytes = 4 * 1024 * 1024;

// Called in the catch block around a procedure called from the toolkit's
// events (an exception must not unwind through the toolkit's frames): tells
// the exception on standard error and in a message box, then ends the
// program with status 1 at once, with windows alive and no static
// destructors run.
[[noreturn]] void EndAfterException() noexcept;

// The window classes of the program, by name. A class needs a name and a
// procedure, and a menu it names must exist. Registering a name again
// replaces the class, so the program can be run more than once in one
// process (as the tests do).
bool IsRegistrableWindowClass(const WindowClass& cls);
void KeepWindowClass(const WindowClass& cls);
// The class registered under name; nullptr for none.
const WindowClass* FindWindowClass(const std::string& name);

// The procedure MakeDialogProcInstance bound to instance; nullptr for none.
DialogProc BoundDialogProc(DialogProcInstance instance);

}  // namespace quorvel::platform
