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

}  // namespace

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
