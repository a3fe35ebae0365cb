// SPDX-License-Identifier: MIT
// Window classes, the main window, its menu and its messages.
#include <memory>
#include <string>

#include "platform/win32/win32_backend.hpp"
#include "resources/resources.hpp"

namespace quorvel::platform {
namespace win32_backend {
namespace {

constexpr wchar_t kClassPrefix[] = L"Quorvel.";

// What a window of ours carries (GWLP_USERDATA), from WM_NCCREATE until
// WM_NCDESTROY.
struct WindowData {
    WindowProc proc = nullptr;
};

// Set while CreateWindowExW runs; cleared by WM_NCCREATE when the window has
// taken the data (it then frees it in WM_NCDESTROY, also when creation fails).
WindowData* g_unattached = nullptr;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        if (create->lpCreateParams == g_unattached) g_unattached = nullptr;
    }
    auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (data == nullptr || data->proc == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        case WM_CREATE: return Deliver(data->proc, HandleOf(hwnd), Msg::kCreate) == -1 ? -1 : 0;
        case WM_PAINT: {
            // The class brush has erased the background; the procedure is
            // told between BeginPaint and EndPaint.
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            Deliver(data->proc, HandleOf(hwnd), Msg::kPaint);
            EndPaint(hwnd, &ps);
            // The start-up probe of the process bench, as the Qt backend's:
            // with QUORVEL_STARTUP_PROBE set the program ends once its main
            // window has been painted for the first time.
            static const bool probe = GetEnvironmentVariableW(L"QUORVEL_STARTUP_PROBE", nullptr, 0) > 0;
            if (probe) ExitProcess(0);
            return 0;
        }
        case WM_COMMAND:
            // Menu items (0) and accelerators (1); controls of a main window
            // send notifications the layer does not know.
            if (HIWORD(wparam) <= 1 && lparam == 0) {
                Deliver(data->proc, HandleOf(hwnd), Msg::kCommand, LOWORD(wparam));
                return 0;
            }
            break;
        case WM_CLOSE: Deliver(data->proc, HandleOf(hwnd), Msg::kClose); return 0;
        case WM_DESTROY: Deliver(data->proc, HandleOf(hwnd), Msg::kDestroy); return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete data;
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::wstring WindowsClassName(const std::string& name) { return kClassPrefix + FromBytes(name); }

// The menu bar from its template: popups in order, separators as such, and
// the popups marked for it at the right end of the bar.
HMENU BuildMenu(const resources::MenuTemplate& tmpl) {
    HMENU bar = CreateMenu();
    if (bar == nullptr) return nullptr;
    for (const resources::MenuPopup& popup : tmpl.popups) {
        HMENU sub = CreatePopupMenu();
        if (sub == nullptr) {
            DestroyMenu(bar);
            return nullptr;
        }
        for (const resources::MenuItem& item : popup.items) {
            if (item.text.empty()) {
                AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuW(sub, MF_STRING, static_cast<UINT_PTR>(item.id), FromBytes(item.text).c_str());
            }
        }
        const UINT flags = MF_POPUP | MF_STRING | (popup.at_right ? MFT_RIGHTJUSTIFY : 0u);
        AppendMenuW(bar, flags, reinterpret_cast<UINT_PTR>(sub), FromBytes(popup.text).c_str());
    }
    return bar;
}

}  // namespace
}  // namespace win32_backend

using namespace win32_backend;

int RegisterWindowClass(const WindowClass& cls) {
    if (!IsRegistrableWindowClass(cls)) return 0;
    const std::wstring name = WindowsClassName(cls.name);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW existing;
    if (!GetClassInfoW(instance, name.c_str(), &existing)) {
        // The procedure and the menu are the window's own (set at creation),
        // so one Windows class serves each name, registered once.
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;  // painted anew whole when resized
        wc.lpfnWndProc = MainWindowProc;
        wc.hInstance = instance;
        wc.hIcon = ProgramIcon();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = name.c_str();
        if (RegisterClassW(&wc) == 0) return 0;
    }
    KeepWindowClass(cls);
    return 1;
}

Window CreateMainWindow(const std::string& class_name, const std::string& title, int x, int y, int width, int height) {
    const WindowClass* found = FindWindowClass(class_name);
    if (found == nullptr) return 0;
    const WindowClass& cls = *found;
    HMENU menu = nullptr;
    if (!cls.menu.empty()) {
        menu = BuildMenu(*resources::FindMenu(cls.menu));
        if (menu == nullptr) return 0;
    }
    auto data = std::make_unique<WindowData>();
    data->proc = cls.proc;
    const bool default_position = x == kDefaultPosition || y == kDefaultPosition;
    const std::wstring name = WindowsClassName(cls.name);
    const std::wstring caption = FromDisplayText(title);
    g_unattached = data.get();
    HWND hwnd = CreateWindowExW(0, name.c_str(), caption.c_str(), WS_OVERLAPPEDWINDOW,
                                default_position ? CW_USEDEFAULT : x, default_position ? CW_USEDEFAULT : y, width,
                                height, nullptr, menu, GetModuleHandleW(nullptr), data.get());
    const bool attached = g_unattached == nullptr;
    g_unattached = nullptr;
    if (attached) data.release();  // the window frees it
    if (hwnd == nullptr) {
        // A window that was made and then refused by WM_CREATE took its menu
        // down with it.
        if (!attached) DestroyMenu(menu);
        return 0;
    }
    return HandleOf(hwnd);
}

void ShowWindow(Window window) { ::ShowWindow(Hwnd(window), SW_SHOWNORMAL); }
void UpdateWindow(Window window) { ::UpdateWindow(Hwnd(window)); }
void DestroyWindow(Window window) { ::DestroyWindow(Hwnd(window)); }

std::intptr_t DefWindowProc(Window window, Msg msg, std::uintptr_t /*wparam*/, std::intptr_t /*lparam*/) {
    if (msg == Msg::kClose) DestroyWindow(window);
    return 0;
}

void InvalidateRect(Window window, bool erase) { ::InvalidateRect(Hwnd(window), nullptr, erase ? TRUE : FALSE); }

void EnableMenuItem(Window window, int command_id, MenuState state) {
    HMENU menu = GetMenu(Hwnd(window));
    if (menu == nullptr) return;
    ::EnableMenuItem(menu, static_cast<UINT>(command_id),
                     MF_BYCOMMAND | (state == MenuState::kGrayed ? MF_GRAYED : MF_ENABLED));
}

}  // namespace quorvel::platform
