// SPDX-License-Identifier: MIT
#include "platform/backend_common.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <string>

namespace quorvel::platform {

namespace {

std::map<DialogProcInstance, DialogProc>& Instances() {
    static std::map<DialogProcInstance, DialogProc> instances;
    return instances;
}
DialogProcInstance g_next_instance = 1;

std::map<std::string, WindowClass>& Classes() {
    static std::map<std::string, WindowClass> classes;
    return classes;
}

}  // namespace

bool IsRegistrableWindowClass(const WindowClass& cls) {
    if (cls.name.empty() || cls.proc == nullptr) return false;
    return cls.menu.empty() || resources::FindMenu(cls.menu) != nullptr;
}

bool MenuHasCommand(const resources::MenuTemplate& menu, int command_id) {
    for (const resources::MenuPopup& popup : menu.popups) {
        for (const resources::MenuItem& item : popup.items) {
            if (!item.text.empty() && item.id == command_id) return true;
        }
    }
    return false;
}

void KeepWindowClass(const WindowClass& cls) { Classes()[cls.name] = cls; }

const WindowClass* FindWindowClass(const std::string& name) {
    const auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : &it->second;
}

[[noreturn]] void EndAfterException() noexcept {
    const char* what = "an unknown exception ended the program";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {}
    std::fprintf(stderr, "quorvel: %s\n", what);
    static bool ending = false;  // one more while the box is up: no second box
    if (!ending) {
        ending = true;
        try {
            MessageBox(0, std::string("quorvel: ") + what + "\nThe editor must close; changes not saved are lost.",
                       "quorvel", kMbIconHand | kMbOk);
        } catch (...) {}
    }
    std::fflush(nullptr);
    // Not exit(): this runs inside the toolkit's event handling with windows
    // alive, where static destructors must not run.
    std::_Exit(1);
}

std::intptr_t Deliver(WindowProc proc, Window window, Msg msg, std::uintptr_t wparam, std::intptr_t lparam) noexcept {
    try {
        return proc(window, msg, wparam, lparam);
    } catch (...) {
        EndAfterException();
    }
}

int Deliver(DialogProc proc, Window window, Msg msg, std::uintptr_t wparam, std::intptr_t lparam) noexcept {
    try {
        return proc(window, msg, wparam, lparam);
    } catch (...) {
        EndAfterException();
    }
}

DialogProcInstance BindDialogProc(DialogProc proc) {
    if (proc == nullptr) return 0;
    const DialogProcInstance instance = g_next_instance++;
    Instances()[instance] = proc;
    return instance;
}

bool UnbindDialogProc(DialogProcInstance instance) { return Instances().erase(instance) != 0; }

DialogProc BoundDialogProc(DialogProcInstance instance) {
    const auto bound = Instances().find(instance);
    return bound == Instances().end() ? nullptr : bound->second;
}

}  // namespace quorvel::platform
