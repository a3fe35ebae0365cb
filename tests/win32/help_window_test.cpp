// SPDX-License-Identifier: MIT
// The Win32 help window: the layout of a document at a width, the window
// showing our help file (scrolling, links, a second index, quit), and the
// message when the file cannot be opened. Needs a desktop, as the other
// backend tests; without one every test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/help_document.hpp"
#include "platform/win32/help_window.hpp"
#include "desktop_test.hpp"

namespace quorvel::platform {
namespace {

using namespace win32_backend;

class HelpWindow : public test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) return;
        SetEnvironmentVariableW(L"QUORVEL_HELP_DIR", FromUtf8(QUORVEL_DATA_DIR).c_str());
    }
    void TearDown() override {
        WinHelp(0, "", HelpCommand::kQuit);
        SetEnvironmentVariableW(L"QUORVEL_HELP_DIR", nullptr);
        SetHelpMessageBoxHook(nullptr);
    }
};

// Every message the window has been sent or posted, handled.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int ScrollPos(HWND hwnd) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd, SB_VERT, &si);
    return si.nPos;
}

int ClientHeight(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.bottom;
}

// A mouse click at a point in document coordinates, which must be on screen.
void ClickAt(HWND hwnd, POINT doc_point) {
    const int y = doc_point.y - ScrollPos(hwnd);
    ASSERT_GE(y, 0);
    ASSERT_LT(y, ClientHeight(hwnd));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(doc_point.x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(doc_point.x, y));
}

const HelpLink* LinkTo(const HelpLayout& layout, const std::string& target) {
    for (const HelpLink& link : layout.links) {
        if (link.target == target) return &link;
    }
    return nullptr;
}

// ---- the layout ----------------------------------------------------------------

struct Laid {
    HelpFonts fonts;
    HelpLayout layout;
};

void LayOut(Laid& laid, const std::string& html, int width) {
    HDC dc = CreateCompatibleDC(nullptr);
    laid.layout = LayOutHelp(help::ParseHelpDocument(html), dc, width, laid.fonts);
    DeleteDC(dc);
}

const HelpTextBox* BoxWith(const HelpLayout& layout, const std::wstring& text) {
    for (const HelpTextBox& box : layout.boxes) {
        if (box.text.find(text) != std::wstring::npos) return &box;
    }
    return nullptr;
}

int Height(const RECT& r) { return r.bottom - r.top; }

// Text wraps inside the width, a narrower window takes more height, nothing
// overlaps the line above; a word longer than a line is cut at the edge.
TEST_F(HelpWindow, TextWrapsToTheWidth) {
    std::string words;
    for (int i = 0; i < 150; ++i) words += "word" + std::to_string(i) + " ";
    const std::string html =
        "<p>" + words + "</p><pre>" + std::string(300, 'p') + "</pre><p>" + std::string(1 << 20, 'x') + "</p>";
    int previous_height = 0;
    for (const int width : {700, 300}) {
        SCOPED_TRACE(width);
        Laid laid;
        LayOut(laid, html, width);
        const HelpLayout& l = laid.layout;
        ASSERT_FALSE(l.boxes.empty());
        for (std::size_t i = 0; i < l.boxes.size(); ++i) {
            const RECT& r = l.boxes[i].rect;
            ASSERT_GE(r.left, 14);
            ASSERT_LE(r.right, width - 14) << i;
            if (i > 0) {
                ASSERT_GE(r.top, l.boxes[i - 1].rect.top);  // sorted for painting
            }
        }
        // Every "wordN" is on some line, in order down the page.
        int last_top = -1;
        for (int i = 0; i < 150; ++i) {
            const HelpTextBox* box = BoxWith(l, L"word" + std::to_wstring(i) + L" ");
            if (box == nullptr) box = BoxWith(l, L"word" + std::to_wstring(i));
            ASSERT_NE(box, nullptr) << i;
            ASSERT_GE(box->rect.top, last_top);
            last_top = box->rect.top;
        }
        std::size_t x_count = 0, p_count = 0;
        for (const HelpTextBox& box : l.boxes) {
            x_count += static_cast<std::size_t>(std::count(box.text.begin(), box.text.end(), L'x'));
            p_count += static_cast<std::size_t>(std::count(box.text.begin(), box.text.end(), L'p'));
        }
        EXPECT_EQ(x_count, std::size_t{1} << 20);  // every character of the long word is shown
        EXPECT_EQ(p_count, 300u);
        EXPECT_GT(l.height, previous_height);
        previous_height = l.height;
    }
}

TEST_F(HelpWindow, HeadingsListsTablesAndLinksHaveTheirForm) {
    Laid laid;
    LayOut(laid,
           "<h1>Big</h1><h2><a name=\"two\"></a>Middle</h2><p>Body <b>bold</b> <code>code</code> "
           "<a href=\"#two\">link</a></p><ul><li>bullet</li></ul><ol><li>first</li><li>second</li></ol>"
           "<pre>  indented\n</pre><table border=1><tr><th>A</th><th>Column B</th></tr>"
           "<tr><td>long cell text</td><td>b</td></tr></table><p><a name=\"end\"></a>end</p>",
           600);
    const HelpLayout& l = laid.layout;
    const HelpTextBox* big = BoxWith(l, L"Big");
    const HelpTextBox* middle = BoxWith(l, L"Middle");
    const HelpTextBox* body = BoxWith(l, L"Body");
    ASSERT_TRUE(big && middle && body);
    EXPECT_GT(Height(big->rect), Height(middle->rect));
    EXPECT_GT(Height(middle->rect), Height(body->rect));

    // Each style its own font; code in a fixed-pitch one.
    const HelpTextBox* bold = BoxWith(l, L"bold");
    const HelpTextBox* code = BoxWith(l, L"code");
    ASSERT_TRUE(bold && code);
    EXPECT_NE(bold->font, body->font);
    LOGFONTW lf{};
    GetObjectW(code->font, sizeof lf, &lf);
    EXPECT_EQ(lf.lfPitchAndFamily & 3, FIXED_PITCH);
    GetObjectW(bold->font, sizeof lf, &lf);
    EXPECT_GE(lf.lfWeight, FW_BOLD);

    // The link: its box, its rectangle, its anchor's place at its heading.
    const HelpTextBox* link = BoxWith(l, L"link");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->link);
    ASSERT_EQ(l.links.size(), 1u);
    EXPECT_EQ(l.links[0].target, "#two");
    EXPECT_TRUE(EqualRect(&l.links[0].rect, &link->rect));
    EXPECT_EQ(l.LinkAt(POINT{(link->rect.left + link->rect.right) / 2, link->rect.top + 2}), &l.links[0]);
    EXPECT_EQ(l.LinkAt(POINT{body->rect.left + 1, body->rect.top + 2}), nullptr);
    EXPECT_LE(l.AnchorY("two"), middle->rect.top);
    EXPECT_GT(l.AnchorY("two"), big->rect.bottom);
    EXPECT_EQ(l.AnchorY("nowhere"), -1);
    EXPECT_GT(l.AnchorY("end"), BoxWith(l, L"long cell")->rect.bottom);

    // Markers before their items, on the same line.
    struct Marker {
        const wchar_t* marker;
        const wchar_t* item;
    };
    for (const Marker m : {Marker{L"\x2022", L"bullet"}, Marker{L"1.", L"first"}, Marker{L"2.", L"second"}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(m.item)));
        const HelpTextBox* marker = BoxWith(l, m.marker);
        const HelpTextBox* item = BoxWith(l, m.item);
        ASSERT_TRUE(marker && item);
        EXPECT_LT(marker->rect.right, item->rect.left);
        EXPECT_EQ(marker->rect.bottom, item->rect.bottom);
        EXPECT_GT(item->rect.left, body->rect.left);
    }
    EXPECT_EQ(BoxWith(l, L"  indented")->text, L"  indented");  // pre keeps its spaces

    // The table: columns aligned across rows, a frame for every cell,
    // the header row's cells marked, the wide cell's text inside its frame.
    const HelpTextBox* a = BoxWith(l, L"A");
    const HelpTextBox* column_b = BoxWith(l, L"Column B");
    const HelpTextBox* long_cell = BoxWith(l, L"long cell text");
    const HelpTextBox* b = nullptr;
    for (const HelpTextBox& box : l.boxes) b = box.text == L"b" ? &box : b;
    ASSERT_TRUE(a && column_b && long_cell && b);
    EXPECT_EQ(a->rect.left, long_cell->rect.left);
    EXPECT_EQ(column_b->rect.left, b->rect.left);
    EXPECT_GT(b->rect.left, long_cell->rect.right);
    ASSERT_EQ(l.frames.size(), 4u);
    EXPECT_TRUE(l.frames[0].header && l.frames[1].header && !l.frames[2].header && !l.frames[3].header);
    EXPECT_LE(l.frames[2].rect.left, long_cell->rect.left);
    EXPECT_GE(l.frames[2].rect.right, long_cell->rect.right);
    EXPECT_EQ(l.frames[0].rect.left, l.frames[2].rect.left);
    EXPECT_EQ(l.frames[1].rect.right, l.frames[3].rect.right);
}

// ---- the window -----------------------------------------------------------------

TEST_F(HelpWindow, IndexShowsOurHelpFileScrollsAndFollowsItsLinks) {
    ASSERT_TRUE(WinHelp(0, "quorvel.hlp", HelpCommand::kIndex));
    Pump();
    HWND hwnd = HelpWindowHandle();
    ASSERT_NE(hwnd, nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    EXPECT_EQ(std::wstring(title), L"Quorvel Help");
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), nullptr);  // modeless, owned by nobody
    RECT outer;
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.right - outer.left, 720);
    EXPECT_EQ(outer.bottom - outer.top, 600);

    const HelpLayout* layout = HelpWindowLayout();
    ASSERT_NE(layout, nullptr);
    const int client = ClientHeight(hwnd);
    EXPECT_GT(layout->height, 3 * client);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd, SB_VERT, &si);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, layout->height - 1);
    EXPECT_EQ(si.nPage, static_cast<UINT>(client));
    EXPECT_EQ(si.nPos, 0);
    ASSERT_NE(BoxWith(*layout, L"Quorvel Help"), nullptr);
    EXPECT_EQ(BoxWith(*layout, L"<"), nullptr);  // no tag shown as text
    const int max_scroll = layout->height - client;

    // Painted: the top of the page has dark text on white.
    UpdateWindow(hwnd);
    HDC dc = GetDC(hwnd);
    int dark = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 300; ++x) dark += GetRValue(GetPixel(dc, x, y)) < 100;
    }
    ReleaseDC(hwnd, dc);
    EXPECT_GT(dark, 100);

    // Each way of scrolling, from the top.
    const int page = client - 20;
    struct Step {
        UINT message;
        WPARAM wparam;
    };
    const Step down{WM_KEYDOWN, VK_DOWN}, end{WM_KEYDOWN, VK_END};
    const auto wheel = [](int delta) { return Step{WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta))}; };
    struct Scroll {
        const char* name;
        std::vector<Step> steps;
        int to;
    };
    const Scroll scrolls[] = {
        {"Down", {down}, 20},
        {"Up", {down, down, down, down, down, {WM_KEYDOWN, VK_UP}}, 80},
        {"Up at the top", {{WM_KEYDOWN, VK_UP}}, 0},
        {"PgDn", {{WM_KEYDOWN, VK_NEXT}}, page},
        {"PgUp", {down, {WM_KEYDOWN, VK_NEXT}, {WM_KEYDOWN, VK_PRIOR}}, 20},
        {"End", {end}, max_scroll},
        {"Down at the end", {end, down}, max_scroll},
        {"Home", {end, {WM_KEYDOWN, VK_HOME}}, 0},
        {"a wheel notch toward the user", {wheel(-WHEEL_DELTA)}, 60},
        {"a notch away", {down, down, down, down, down, wheel(WHEEL_DELTA)}, 40},
        {"thirds of a notch add up", {wheel(-40), wheel(-40), wheel(-40)}, 60},
        {"bar: line down", {{WM_VSCROLL, SB_LINEDOWN}}, 20},
        {"bar: line up", {down, down, {WM_VSCROLL, SB_LINEUP}}, 20},
        {"bar: page down", {{WM_VSCROLL, SB_PAGEDOWN}}, page},
        {"bar: bottom", {{WM_VSCROLL, SB_BOTTOM}}, max_scroll},
        {"bar: top", {end, {WM_VSCROLL, SB_TOP}}, 0},
        {"two thirds of a notch do nothing yet", {wheel(-40), wheel(-40)}, 0},  // last: it leaves a remainder
    };
    for (const Scroll& s : scrolls) {
        SCOPED_TRACE(s.name);
        SendMessageW(hwnd, WM_KEYDOWN, VK_HOME, 0);
        for (const Step& step : s.steps) SendMessageW(hwnd, step.message, step.wparam, 0);
        EXPECT_EQ(ScrollPos(hwnd), s.to);
    }

    // The contents: a click on each of its links scrolls to its anchor.
    const help::Document doc = help::ParseHelpDocument([] {
        std::string text;
        HANDLE f = CreateFileW(FromUtf8(QUORVEL_DATA_DIR "/quorvel.hlp").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        char buf[4096];
        DWORD got = 0;
        while (f != INVALID_HANDLE_VALUE && ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) {
            text.append(buf, got);
        }
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        return text;
    }());
    int followed = 0;
    for (const help::Block& block : doc.blocks) {
        if (block.kind != help::BlockKind::kListItem || block.runs.size() != 1 || block.runs[0].link.empty()) {
            continue;
        }
        const std::string& target = block.runs[0].link;
        SCOPED_TRACE(target);
        SendMessageW(hwnd, WM_KEYDOWN, VK_HOME, 0);
        const HelpLink* link = LinkTo(*layout, target);
        ASSERT_NE(link, nullptr);
        ClickAt(hwnd, POINT{(link->rect.left + link->rect.right) / 2, (link->rect.top + link->rect.bottom) / 2});
        const int anchor = layout->AnchorY(target.substr(1));
        ASSERT_GT(anchor, 0);
        EXPECT_EQ(ScrollPos(hwnd), std::min(anchor, max_scroll));
        ++followed;
    }
    EXPECT_EQ(followed, 15);

    // Down on a link and up elsewhere is no click; nor is a click on text.
    SendMessageW(hwnd, WM_KEYDOWN, VK_HOME, 0);
    const HelpLink* cli = LinkTo(*layout, "#cli");
    ASSERT_NE(cli, nullptr);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cli->rect.left + 2, cli->rect.top + 2));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(cli->rect.left + 2, cli->rect.top - 40));
    EXPECT_EQ(ScrollPos(hwnd), 0);
    ClickAt(hwnd,
            POINT{BoxWith(*layout, L"Quorvel Help")->rect.left + 3, BoxWith(*layout, L"Quorvel Help")->rect.top + 3});
    EXPECT_EQ(ScrollPos(hwnd), 0);

    // A narrower window lays the page out again: taller, nothing past its edge.
    SetWindowPos(hwnd, nullptr, 0, 0, 420, 600, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    const HelpLayout* narrow = HelpWindowLayout();
    RECT rc;
    GetClientRect(hwnd, &rc);
    EXPECT_GT(narrow->height, max_scroll + client);
    for (const HelpTextBox& box : narrow->boxes)
        ASSERT_LE(box.rect.right, rc.right) << testing::PrintToString(box.text);
    for (const HelpFrame& frame : narrow->frames) ASSERT_LE(frame.rect.right, rc.right);

    // A second index goes back to the start in the same window.
    SendMessageW(hwnd, WM_KEYDOWN, VK_END, 0);
    ASSERT_GT(ScrollPos(hwnd), 0);
    ASSERT_TRUE(WinHelp(0, "quorvel.hlp", HelpCommand::kIndex));
    EXPECT_EQ(HelpWindowHandle(), hwnd);
    EXPECT_EQ(ScrollPos(hwnd), 0);

    // Quit: the window goes; a second quit has nothing to do.
    EXPECT_TRUE(WinHelp(0, "", HelpCommand::kQuit));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(HelpWindowHandle(), nullptr);
    EXPECT_EQ(HelpWindowLayout(), nullptr);
    EXPECT_TRUE(WinHelp(0, "", HelpCommand::kQuit));
}

// Closing it by its close box frees it; the next index makes a new one.
TEST_F(HelpWindow, ClosedWindowIsMadeAgain) {
    // Closed by its close box (or Alt+F4), or by Escape.
    for (const bool escape : {false, true}) {
        ASSERT_TRUE(WinHelp(0, "quorvel.hlp", HelpCommand::kIndex));
        HWND first = HelpWindowHandle();
        if (escape) {
            SendMessageW(first, WM_KEYDOWN, VK_ESCAPE, 0);
            Pump();
        } else {
            SendMessageW(first, WM_CLOSE, 0, 0);
        }
        EXPECT_FALSE(IsWindow(first)) << escape;
        EXPECT_EQ(HelpWindowHandle(), nullptr) << escape;
        ASSERT_TRUE(WinHelp(0, "quorvel.hlp", HelpCommand::kIndex));
        EXPECT_TRUE(IsWindow(HelpWindowHandle()));
        SendMessageW(HelpWindowHandle(), WM_CLOSE, 0, 0);
    }
}

// The help speaks to a Windows reader: the POSIX parts are not shown.
TEST_F(HelpWindow, ShowsThePartsOfThisSystemOnly) {
    ASSERT_TRUE(WinHelp(0, "quorvel.hlp", HelpCommand::kIndex));
    Pump();
    const HelpLayout* layout = HelpWindowLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(BoxWith(*layout, L"%APPDATA%\\quorvel"), nullptr);
    EXPECT_EQ(BoxWith(*layout, L"~/.config/quorvel/"), nullptr);
}

// ---- a help file that cannot be opened ----------------------------------------

struct Shown {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT style = 0;
    int count = 0;
};
Shown g_shown;

void Capture(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    g_shown = Shown{owner, text, caption, style, g_shown.count + 1};
}

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"quorvel-help-test";
    CreateDirectoryW(folder.c_str(), nullptr);
    wchar_t full[MAX_PATH];
    GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    return full;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

TEST_F(HelpWindow, AFileThatCannotBeOpenedIsReportedWithEveryPlaceLookedAt) {
    SetHelpMessageBoxHook(Capture);
    const std::wstring folder = TempFolder();
    const std::wstring as_folder = folder + L"\\folder.hlp";  // a directory of the file's name
    CreateDirectoryW(as_folder.c_str(), nullptr);
    const std::wstring big = folder + L"\\big.hlp";
    HANDLE f = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const std::string chunk(1 << 16, ' ');
    for (std::size_t n = 0; n <= kMaxHelpFileBytes; n += chunk.size()) {
        DWORD done = 0;
        WriteFile(f, chunk.data(), static_cast<DWORD>(chunk.size()), &done, nullptr);
    }
    CloseHandle(f);
    const std::wstring program = ProgramFolder();
    wchar_t share[MAX_PATH];
    GetFullPathNameW((program + L"\\..\\share\\quorvel").c_str(), MAX_PATH, share, nullptr);

    struct Case {
        const char* name;
        std::wstring help_dir;  // "" unset
        std::string file;
        std::vector<std::wstring> places;
        std::wstring reason_part;  // in every line's reason
    };
    const Case cases[] = {
        {"the forced folder alone", folder, "nosuch.hlp", {folder + L"\\nosuch.hlp"}, L""},
        {"beside the program, then its share folder",
         L"",
         "nosuch.hlp",
         {program + L"\\nosuch.hlp", std::wstring(share) + L"\\nosuch.hlp"},
         L""},
        {"an absolute name as it is", folder, ToUtf8(folder) + "\\gone.hlp", {folder + L"\\gone.hlp"}, L""},
        {"a folder is no help file", folder, "folder.hlp", {as_folder}, L""},
        {"more than the cap",
         folder,
         "big.hlp",
         {big},
         L"more than " + std::to_wstring(kMaxHelpFileBytes) + L" bytes, the most a help file may hold"},
    };
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableW(L"QUORVEL_HELP_DIR", c.help_dir.empty() ? nullptr : c.help_dir.c_str());
        g_shown = Shown{};
        EXPECT_FALSE(WinHelp(HandleOf(owner), c.file, HelpCommand::kIndex));
        EXPECT_EQ(HelpWindowHandle(), nullptr);
        ASSERT_EQ(g_shown.count, 1);
        EXPECT_EQ(g_shown.owner, owner);
        EXPECT_EQ(g_shown.caption, L"Quorvel Help");
        EXPECT_EQ(g_shown.style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        const std::wstring head =
            L"The help file " + FromUtf8(c.file) + L" could not be opened.\n\nLooked for it here:";
        ASSERT_EQ(g_shown.text.substr(0, head.size()), head) << ToUtf8(g_shown.text);
        // One line per place, in order: "<path>: <reason>".
        std::vector<std::wstring> lines;
        for (std::size_t at = head.size(); at < g_shown.text.size();) {
            ASSERT_EQ(g_shown.text[at], L'\n');
            const std::size_t end = std::min(g_shown.text.find(L'\n', at + 1), g_shown.text.size());
            lines.push_back(g_shown.text.substr(at + 1, end - at - 1));
            at = end;
        }
        ASSERT_EQ(lines.size(), c.places.size()) << ToUtf8(g_shown.text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::wstring prefix = c.places[i] + L": ";
            EXPECT_EQ(lines[i].substr(0, prefix.size()), prefix) << ToUtf8(lines[i]);
            EXPECT_GT(lines[i].size(), prefix.size()) << "no reason";
            EXPECT_NE(lines[i].find(c.reason_part), std::wstring::npos) << ToUtf8(lines[i]);
        }
    }
    DestroyWindow(owner);
    DeleteFileW(big.c_str());
    RemoveDirectoryW(as_folder.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace quorvel::platform
