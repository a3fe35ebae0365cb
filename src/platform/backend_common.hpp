// SPDX-License-Identifier: MIT
// What every backend of the platform layer does alike, whatever its toolkit:
// the checks they all apply and the tables behind them, the messages to the
// program's procedures from the toolkit's events, and the end after an
// exception. Part of the quorvel_platform library, which each backend links;
// none of these is a function of platform.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.hpp"
#include "resources/resources.hpp"

namespace quorvel::platform {

// The most a help document, or any file it names, may hold.
inline constexpr std::size_t kMaxHelpFileBytes = 4 * 1024 * 1024;

// Called in the catch block around a procedure called from the toolkit's
// events (an exception must not unwind through the toolkit's frames): tells
// the exception on standard error and in a message box, then ends the
// program with status 1 at once, with windows alive and no static
// destructors run.
[[noreturn]] void EndAfterException() noexcept;

// A message to one of the program's procedures from the toolkit's event
// handling: what the procedure returns, or, when it throws, the end of the
// program (EndAfterException).
std::intptr_t Deliver(WindowProc proc, Window window, Msg msg, std::uintptr_t wparam = 0,
                      std::intptr_t lparam = 0) noexcept;
int Deliver(DialogProc proc, Window window, Msg msg, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) noexcept;

// The window classes of the program, by name. A class needs a name and a
// procedure, and a menu it names must exist (RegisterWindowClass refuses any
// other). Registering a name again replaces the class, so the program can be
// run more than once in one process (as the tests do).
bool IsRegistrableWindowClass(const WindowClass& cls);
void KeepWindowClass(const WindowClass& cls);
// The class registered under name; nullptr for none.
const WindowClass* FindWindowClass(const std::string& name);

// Whether the menu has an item with this command id: only such an item can
// be chosen, grayed or enabled.
bool MenuHasCommand(const resources::MenuTemplate& menu, int command_id);

// The dialog procedures MakeDialogProcInstance binds: an instance for a
// procedure (0 for none), bound until it is unbound (false when it was not
// bound), and the procedure bound to an instance (nullptr for none, which
// DialogBoxParam refuses).
DialogProcInstance BindDialogProc(DialogProc proc);
bool UnbindDialogProc(DialogProcInstance instance);
DialogProc BoundDialogProc(DialogProcInstance instance);

}  // namespace quorvel::platform
