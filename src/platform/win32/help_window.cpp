// SPDX-License-Identifier: MIT
// The help viewer: our help file in a window of its own, laid out by
// help_layout.cpp and drawn with GDI. One window at a time; it is modeless, so the main window's
// message loop runs it. The file is read through the file layer as any input
// is (a regular file only, within kMaxHelpFileBytes).
#include "platform/win32/help_window.hpp"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "files/file_io.hpp"
#include "files/file_system.hpp"
#include "platform/help_file.hpp"

namespace quorvel::platform {
namespace win32_backend {
namespace {

constexpr wchar_t kHelpClass[] = L"Quorvel.HelpWindow";
constexpr int kWindowWidth = 720;
constexpr int kWindowHeight = 600;

constexpr int kLineStep = 20;  // a scroll by arrow key or wheel notch third

struct HelpView {
    help::Document doc;
    HelpFonts fonts;
    HelpLayout layout;
    int laid_out_width = -1;
    int scroll = 0;
    int wheel = 0;                      // wheel delta not yet scrolled
    const HelpLink* pressed = nullptr;  // the link the left button went down on
};

HWND g_window = nullptr;
HelpMessageBoxHook g_message_box_hook = nullptr;

HelpView* ViewOf(HWND hwnd) { return reinterpret_cast<HelpView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

int ClientHeight(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.bottom;
}

int MaxScroll(HWND hwnd, const HelpView& view) { return std::max(0, view.layout.height - ClientHeight(hwnd)); }

void UpdateScrollBar(HWND hwnd, const HelpView& view) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // Always there, only disabled when all fits: a bar that came and went
    // would change the width and with it the layout.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(0, view.layout.height - 1);
    si.nPage = static_cast<UINT>(ClientHeight(hwnd));
    si.nPos = view.scroll;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void ScrollTo(HWND hwnd, HelpView& view, int y) {
    y = std::clamp(y, 0, MaxScroll(hwnd, view));
    if (y == view.scroll) return;
    const int dy = view.scroll - y;
    view.scroll = y;
    ScrollWindowEx(hwnd, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    UpdateScrollBar(hwnd, view);
}

void LayOut(HWND hwnd, HelpView& view) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (rc.right == view.laid_out_width) return;
    HDC dc = GetDC(hwnd);
    view.pressed = nullptr;
    view.layout = LayOutHelp(view.doc, dc, rc.right, view.fonts);
    ReleaseDC(hwnd, dc);
    view.laid_out_width = rc.right;
    view.scroll = std::clamp(view.scroll, 0, MaxScroll(hwnd, view));
    UpdateScrollBar(hwnd, view);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Paint(HWND hwnd, const HelpView& view) {
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(hwnd, &ps);
    const RECT& dirty = ps.rcPaint;
    const int w = dirty.right - dirty.left, h = dirty.bottom - dirty.top;
    if (w > 0 && h > 0) {
        // Drawn off screen first, so that a scroll does not flicker.
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        HGDIOBJ old_font = GetCurrentObject(dc, OBJ_FONT);
        const RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Document coordinates of the dirty part, and the shift to it.
        const int top = dirty.top + view.scroll, bottom = dirty.bottom + view.scroll;
        const int dx = -dirty.left, dy = -top;
        HBRUSH header = CreateSolidBrush(RGB(238, 238, 238));
        HBRUSH border = CreateSolidBrush(RGB(160, 160, 160));
        for (const HelpFrame& frame : view.layout.frames) {
            if (frame.rect.bottom < top || frame.rect.top > bottom) continue;
            RECT r = frame.rect;
            OffsetRect(&r, dx, dy);
            if (frame.header) FillRect(dc, &r, header);
            FrameRect(dc, &r, border);
        }
        DeleteObject(header);
        DeleteObject(border);
        SetBkMode(dc, TRANSPARENT);
        const auto& boxes = view.layout.boxes;
        auto it = std::lower_bound(boxes.begin(), boxes.end(), top - view.layout.tallest,
                                   [](const HelpTextBox& box, int y) { return box.rect.top < y; });
        for (; it != boxes.end() && it->rect.top < bottom; ++it) {
            if (it->rect.bottom <= top) continue;
            SelectObject(dc, it->font);
            SetTextColor(dc, it->link ? RGB(0, 0, 204) : RGB(0, 0, 0));
            // Each character where the layout measured it: a GDI that draws
            // narrower than it measures (Wine does) would otherwise leave gaps
            // between pieces and underlines past a link's end.
            const int n = static_cast<int>(it->text.size());
            std::vector<int> ends(static_cast<std::size_t>(n));
            SIZE size{};
            int fit = 0;
            GetTextExtentExPointW(dc, it->text.data(), n, INT_MAX, &fit, ends.data(), &size);
            for (int k = n - 1; k > 0; --k) ends[static_cast<std::size_t>(k)] -= ends[static_cast<std::size_t>(k - 1)];
            ExtTextOutW(dc, it->rect.left + dx, it->rect.top + dy, 0, nullptr, it->text.data(), static_cast<UINT>(n),
                        fit == n ? ends.data() : nullptr);
        }
        BitBlt(screen, dirty.left, dirty.top, w, h, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_font);
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    EndPaint(hwnd, &ps);
}

// The link under p, a point in the client area.
const HelpLink* LinkAtClient(const HelpView& view, POINT p) {
    p.y += view.scroll;
    return view.layout.LinkAt(p);
}

// Only a link to an anchor of this document goes anywhere (the help file has
// no other kind); any other target does nothing.
void Follow(HWND hwnd, HelpView& view, const std::string& target) {
    if (target.size() < 2 || target[0] != '#') return;
    const int y = view.layout.AnchorY(std::string_view(target).substr(1));
    if (y >= 0) ScrollTo(hwnd, view, y);
}

// The scroll bar's requests: by a line, by a page, to either end, or where
// its thumb is dragged.
void OnScrollBar(HWND hwnd, HelpView& view, WORD request) {
    const int page = std::max(kLineStep, ClientHeight(hwnd) - kLineStep);
    int y = view.scroll;
    switch (request) {
        case SB_LINEUP: y -= kLineStep; break;
        case SB_LINEDOWN: y += kLineStep; break;
        case SB_PAGEUP: y -= page; break;
        case SB_PAGEDOWN: y += page; break;
        case SB_TOP: y = 0; break;
        case SB_BOTTOM: y = INT_MAX / 2; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The 32-bit position: the message's own has 16 bits.
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd, SB_VERT, &si);
            y = si.nTrackPos;
            break;
        }
        default: break;
    }
    ScrollTo(hwnd, view, y);
}

// Three lines a notch; a fine wheel's small steps add up to notches.
void OnWheel(HWND hwnd, HelpView& view, int delta) {
    view.wheel += delta;
    const int notches = view.wheel / WHEEL_DELTA;
    view.wheel -= notches * WHEEL_DELTA;
    ScrollTo(hwnd, view, view.scroll - notches * 3 * kLineStep);
}

// The keys that scroll, and Escape; false for any other key.
bool OnKey(HWND hwnd, HelpView& view, WPARAM key) {
    const int page = std::max(kLineStep, ClientHeight(hwnd) - kLineStep);
    switch (key) {
        case VK_UP: ScrollTo(hwnd, view, view.scroll - kLineStep); return true;
        case VK_DOWN: ScrollTo(hwnd, view, view.scroll + kLineStep); return true;
        case VK_PRIOR: ScrollTo(hwnd, view, view.scroll - page); return true;
        case VK_NEXT: ScrollTo(hwnd, view, view.scroll + page); return true;
        case VK_HOME: ScrollTo(hwnd, view, 0); return true;
        case VK_END: ScrollTo(hwnd, view, INT_MAX / 2); return true;
        case VK_ESCAPE: PostMessageW(hwnd, WM_CLOSE, 0, 0); return true;  // as the Qt viewer does
        default: return false;
    }
}

// A click is down and up on the same link.
void OnButtonUp(HWND hwnd, HelpView& view, POINT at) {
    const HelpLink* link = LinkAtClient(view, at);
    const HelpLink* pressed = view.pressed;
    view.pressed = nullptr;
    if (link != nullptr && link == pressed) Follow(hwnd, view, link->target);
}

// The hand over a link, the arrow elsewhere.
void SetCursorAtPointer(HWND hwnd, const HelpView& view) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    SetCursor(LoadCursorW(nullptr, LinkAtClient(view, p) ? IDC_HAND : IDC_ARROW));
}

LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    HelpView* view = ViewOf(hwnd);
    if (view == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        case WM_SIZE:
            LayOut(hwnd, *view);  // only when the width changed
            view->scroll = std::clamp(view->scroll, 0, MaxScroll(hwnd, *view));
            UpdateScrollBar(hwnd, *view);
            return 0;
        case WM_ERASEBKGND: return 1;  // WM_PAINT fills every pixel
        case WM_PAINT: Paint(hwnd, *view); return 0;
        case WM_VSCROLL: OnScrollBar(hwnd, *view, LOWORD(wparam)); return 0;
        case WM_MOUSEWHEEL: OnWheel(hwnd, *view, GET_WHEEL_DELTA_WPARAM(wparam)); return 0;
        case WM_KEYDOWN:
            if (OnKey(hwnd, *view, wparam)) return 0;
            break;
        case WM_LBUTTONDOWN:
            view->pressed = LinkAtClient(*view, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            SetFocus(hwnd);
            return 0;
        case WM_LBUTTONUP: OnButtonUp(hwnd, *view, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}); return 0;
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT) {
                SetCursorAtPointer(hwnd, *view);
                return TRUE;
            }
            break;
        case WM_NCDESTROY:
            // The document and the fonts go with the window.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete view;
            if (g_window == hwnd) g_window = nullptr;
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK HelpWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        return Handle(hwnd, message, wparam, lparam);
    } catch (...) {
        EndAfterException();
    }
}

bool RegisterHelpClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = HelpWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = ProgramIcon();
        wc.lpszClassName = kHelpClass;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

// Shows doc from its start in the one help window, made now when there is
// none, and brings that window to the front.
bool ShowDocument(help::Document doc) {
    if (g_window == nullptr) {
        if (!RegisterHelpClass()) return false;
        auto view = std::make_unique<HelpView>();
        view->doc = std::move(doc);
        // Owned by no window, as the Qt viewer: it may lie behind the editor.
        HWND hwnd = CreateWindowExW(0, kHelpClass, FromUtf8(help::kHelpCaption).c_str(),
                                    WS_OVERLAPPEDWINDOW | WS_VSCROLL, CW_USEDEFAULT, CW_USEDEFAULT, kWindowWidth,
                                    kWindowHeight, nullptr, nullptr, GetModuleHandleW(nullptr), view.get());
        if (hwnd == nullptr) return false;
        view.release();  // the window's now, freed in WM_NCDESTROY
        g_window = hwnd;
        LayOut(hwnd, *ViewOf(hwnd));
    } else {
        HelpView& view = *ViewOf(g_window);
        view.doc = std::move(doc);
        view.laid_out_width = -1;
        view.scroll = 0;
        LayOut(g_window, view);
    }
    ShowWindow(g_window, IsIconic(g_window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(g_window);
    SetFocus(g_window);
    UpdateWindow(g_window);
    return true;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return full;
}

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L".";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The help file from the first of its places that can be read; else the
// message naming every place looked at, with its reason.
bool ShowHelpIndex(Window owner, const std::string& file) {
    const std::vector<std::string> folders =
        help::HelpFolders(EnvironmentValue("QUORVEL_HELP_DIR").value_or(""), ToUtf8(ProgramFolder()),
                          ToUtf8(FullPath(ProgramFolder() + L"\\..\\share\\quorvel")));
    const std::string message = help::OpenHelpFile(
        file, help::HelpFilePlaces(file, folders, help::HelpSystem::kWindows), [](const std::string& place) {
            std::string text;
            IoResult r;
            if (!ReadWholeInput(place, kMaxHelpFileBytes, "a help file", text, &r, SystemFileOps(),
                                InputKinds::kFilesOnly)) {
                const std::string reason = r.Reason();
                return reason.empty() ? std::string("it could not be read") : reason;
            }
            if (ShowDocument(help::ParseHelpDocument(help::ForSystem(text, help::HelpSystem::kWindows)))) {
                return std::string();
            }
            return std::string("the help window could not be made");
        });
    if (message.empty()) return true;
    const std::wstring text = FromDisplayText(message);
    const std::wstring caption = FromUtf8(help::kHelpCaption);
    if (g_message_box_hook != nullptr) {
        g_message_box_hook(Hwnd(owner), text, caption, MB_OK | MB_ICONEXCLAMATION);
    } else {
        MessageBoxW(Hwnd(owner), text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
}

}  // namespace

HWND HelpWindowHandle() { return g_window; }

const HelpLayout* HelpWindowLayout() {
    if (g_window == nullptr) return nullptr;
    const HelpView* view = ViewOf(g_window);
    return view ? &view->layout : nullptr;
}

void SetHelpMessageBoxHook(HelpMessageBoxHook hook) { g_message_box_hook = hook; }

}  // namespace win32_backend

bool WinHelp(Window owner, const std::string& file, HelpCommand command) {
    using namespace win32_backend;
    if (command == HelpCommand::kQuit) {
        if (g_window != nullptr) DestroyWindow(g_window);
        return true;
    }
    return ShowHelpIndex(owner, file);
}

}  // namespace quorvel::platform
