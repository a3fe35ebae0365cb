// SPDX-License-Identifier: MIT
#include "platform/backend_common.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <string>

#include "resources/resources.hpp"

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

DialogProcInstance MakeDialogProcInstance(DialogProc proc) {
    if (proc == nullptr) return 0;
    const DialogProcInstance instance = g_next_instance++;
    Instances()[instance] = proc;
    return instance;
}

void FreeDialogProcInstance(DialogProcInstance instance) { Instances().erase(instance); }

DialogProc BoundDialogProc(DialogProcInstance instance) {
    const auto bound = Instances().find(instance);
    return bound == Instances().end() ? nullptr : bound->second;
}

}  // namespace quorvel::platform
