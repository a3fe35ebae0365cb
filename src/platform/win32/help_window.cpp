// SPDX-License-Identifier: MIT
// The help viewer: our help file in a window of its own, laid out and drawn
// with GDI. One window at a time; it is modeless, so the main window's
// message loop runs it. The file is read through the file layer as any input
// is (a regular file only, within kMaxHelpFileBytes).
#include "platform/win32/help_window.hpp"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <map>
#include <memory>

#include "files/file_io.hpp"

namespace quorvel::platform {
namespace win32_backend {
namespace {

constexpr wchar_t kHelpClass[] = L"Quorvel.HelpWindow";
constexpr wchar_t kHelpCaption[] = L"Quorvel Help";
constexpr int kWindowWidth = 720;
constexpr int kWindowHeight = 600;

// Layout in pixels.
constexpr int kMargin = 14;
constexpr int kIndent = 26;     // per list level
constexpr int kMaxIndents = 8;  // deeper lists are drawn at this depth
constexpr int kCellPadding = 4;
constexpr int kLineStep = 20;  // a scroll by arrow key or wheel notch third

// Character heights: preformatted text (-1: its lines are long and should
// not wrap), body text, then headings of level 1, 2, 3 and below.
constexpr int kPreformatted = -1;
int FontHeight(int heading, bool fixed) {
    if (heading == kPreformatted) return 12;
    if (heading == 1) return 26;
    if (heading == 2) return 20;
    if (heading >= 3) return 17;
    return fixed ? 13 : 15;
}

struct Metrics {
    int ascent = 0;
    int descent = 0;
    int space = 0;
};

// The layout of one document at one width.
class Layouter {
public:
    Layouter(const help::Document& doc, HDC dc, HelpFonts& fonts) : doc_(doc), dc_(dc), fonts_(fonts) {
        old_font_ = static_cast<HFONT>(GetCurrentObject(dc_, OBJ_FONT));
    }
    ~Layouter() { SelectObject(dc_, old_font_); }

    HelpLayout Run(int width) {
        const int left = kMargin;
        const int right = std::max(left + 40, width - kMargin);
        std::vector<int> block_top(doc_.blocks.size() + 1, 0);
        int y = kMargin;
        for (std::size_t b = 0; b < doc_.blocks.size(); ++b) {
            const help::Block& block = doc_.blocks[b];
            const bool first = b == 0;
            const bool last_item =
                block.kind == help::BlockKind::kListItem &&
                (b + 1 == doc_.blocks.size() || doc_.blocks[b + 1].kind != help::BlockKind::kListItem);
            const int indent = std::min(block.depth, kMaxIndents) * kIndent;
            switch (block.kind) {
                case help::BlockKind::kHeading:
                    if (!first) y += block.level <= 2 ? 16 : 10;
                    block_top[b] = y;
                    y = Flow(block.runs, Style{block.level, true, false, false}, left + indent, right, y, true).bottom;
                    y += 6;
                    break;
                case help::BlockKind::kParagraph:
                    block_top[b] = y;
                    y = Flow(block.runs, Style{}, left + indent, right, y, true).bottom + 8;
                    break;
                case help::BlockKind::kListItem: {
                    block_top[b] = y;
                    const FlowResult r = Flow(block.runs, Style{}, left + indent, right, y, true);
                    Marker(block, left + indent, y, r.first_ascent);
                    y = r.bottom + (last_item ? 8 : 3);
                    break;
                }
                case help::BlockKind::kPre:
                    block_top[b] = y;
                    y = Flow(block.runs, Style{kPreformatted, false, true, true}, left + indent, right, y, true)
                            .bottom +
                        8;
                    break;
                case help::BlockKind::kTable:
                    block_top[b] = y;
                    y = Table(block, left + indent, right, y) + 10;
                    break;
            }
        }
        block_top[doc_.blocks.size()] = y;
        for (const help::Anchor& a : doc_.anchors) {
            out_.anchors.emplace_back(a.name, block_top[std::min(a.block, doc_.blocks.size())]);
        }
        out_.height = y + kMargin;
        std::stable_sort(out_.boxes.begin(), out_.boxes.end(),
                         [](const HelpTextBox& a, const HelpTextBox& b) { return a.rect.top < b.rect.top; });
        for (const HelpTextBox& box : out_.boxes)
            out_.tallest = std::max(out_.tallest, int(box.rect.bottom - box.rect.top));
        return std::move(out_);
    }

private:
    struct Style {
        int heading = 0;
        bool bold = false;
        bool fixed = false;
        bool pre = false;  // spaces stand; lines break only at line ends and the right edge
    };
    struct FlowResult {
        int bottom = 0;
        int first_ascent = 0;  // of the first line
        int widest_word = 0;
        int widest_line = 0;
    };
    struct Item {
        int x;
        int width;
        std::wstring text;
        HFONT font;
        const std::string* link;
        Metrics metrics;
    };

    const Metrics& MetricsOf(HFONT font) {
        auto it = metrics_.find(font);
        if (it != metrics_.end()) return it->second;
        Select(font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc_, &tm);
        SIZE space{};
        GetTextExtentPoint32W(dc_, L" ", 1, &space);
        return metrics_[font] = Metrics{tm.tmAscent, tm.tmDescent, static_cast<int>(space.cx)};
    }

    void Select(HFONT font) {
        if (font != selected_) SelectObject(dc_, font), selected_ = font;
    }

    int Extent(HFONT font, const wchar_t* text, std::size_t length) {
        Select(font);
        SIZE size{};
        GetTextExtentPoint32W(dc_, text, static_cast<int>(length), &size);
        return size.cx;
    }

    // How many of text's first characters fit into room pixels (at least
    // one, so that every line takes something), and their width.
    std::pair<std::size_t, int> Fit(HFONT font, std::wstring_view text, int room) {
        Select(font);
        // No line holds more characters than it has pixels: measuring more
        // would make a long word cost its length once per line.
        const int length =
            static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(room, 1)) + 1));
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointW(dc_, text.data(), length, std::max(room, 0), &fit, nullptr, &size);
        if (fit < 1) fit = 1;
        // Keep a surrogate pair together.
        if (fit < length && text[static_cast<std::size_t>(fit)] >= 0xDC00 &&
            text[static_cast<std::size_t>(fit)] <= 0xDFFF) {
            fit = fit > 1 ? fit - 1 : fit + 1;
        }
        return {static_cast<std::size_t>(fit), Extent(font, text.data(), static_cast<std::size_t>(fit))};
    }

    HFONT FontFor(const Style& style, const help::Run& run) {
        unsigned flags = 0;
        if (style.bold || run.bold) flags |= kHelpBold;
        if (run.italic) flags |= kHelpItalic;
        if (style.fixed || run.code) flags |= kHelpFixed;
        if (!run.link.empty()) flags |= kHelpUnderline;
        return fonts_.Get(style.heading, flags);
    }

    // Lays runs out in [left, right) from y down, word by word; with emit
    // false it only measures (a table's columns).
    FlowResult Flow(const std::vector<help::Run>& runs, const Style& style, int left, int right, int y, bool emit) {
        FlowResult result;
        std::vector<Item> line;
        int x = left;
        bool first_line = true;
        const HFONT plain = fonts_.Get(style.heading, (style.bold ? kHelpBold : 0u) | (style.fixed ? kHelpFixed : 0u));
        const auto finish = [&] {
            int ascent = 0, descent = 0;
            for (const Item& item : line) {
                ascent = std::max(ascent, item.metrics.ascent);
                descent = std::max(descent, item.metrics.descent);
            }
            if (line.empty()) {
                const Metrics& m = MetricsOf(plain);
                ascent = m.ascent, descent = m.descent;
            }
            if (first_line) result.first_ascent = ascent;
            first_line = false;
            result.widest_line = std::max(result.widest_line, x - left);
            if (emit) {
                // Each piece measured as it will be drawn: its words one by
                // one can add up to more (a font's overhang counts per call),
                // which would leave gaps and underline past a link's end.
                int shift = 0;
                for (Item& item : line) {
                    item.x -= shift;
                    const int drawn = Extent(item.font, item.text.data(), item.text.size());
                    if (drawn < item.width) shift += item.width - drawn, item.width = drawn;
                    const int top = y + ascent - item.metrics.ascent;
                    const RECT rect{item.x, top, item.x + item.width, top + item.metrics.ascent + item.metrics.descent};
                    if (item.link) out_.links.push_back({rect, *item.link});
                    out_.boxes.push_back({rect, std::move(item.text), item.font, item.link != nullptr});
                }
            }
            line.clear();
            y += ascent + descent;
            x = left;
        };
        // Puts text (no line end in it) at x on the line, after gap pixels of space.
        const auto put = [&](std::wstring_view text, int width, int gap, HFONT font, const std::string* link,
                             const Metrics& m) {
            if (!line.empty() && line.back().font == font && line.back().link == link &&
                line.back().x + line.back().width == x) {
                Item& last = line.back();
                if (gap > 0) last.text.push_back(L' ');
                last.text.append(text);
                last.width += gap + width;
            } else {
                line.push_back(Item{x + gap, width, std::wstring(text), font, link, m});
            }
            x += gap + width;
        };
        bool space = false;  // a space since the last word, maybe at the end of the run before
        for (const help::Run& run : runs) {
            const HFONT font = FontFor(style, run);
            const Metrics& m = MetricsOf(font);
            const std::string* link = run.link.empty() ? nullptr : &run.link;
            const std::wstring text = FromUtf8(run.text);
            std::size_t i = 0;
            while (i < text.size()) {
                if (text[i] == L'\n') {
                    finish();
                    space = false;
                    ++i;
                    continue;
                }
                if (!style.pre && text[i] == L' ') {
                    space = !line.empty() || x > left;
                    ++i;
                    continue;
                }
                // A word, or in pre a stretch up to the line end.
                std::size_t end = i;
                while (end < text.size() && text[end] != L'\n' && (style.pre || text[end] != L' ')) ++end;
                std::wstring_view word(text.data() + i, end - i);
                i = end;
                int gap = space ? m.space : 0;
                space = false;
                // Short words are measured whole; a long one goes straight
                // to the loop below, which measures a line's worth at a time.
                const int width = word.size() <= 256 ? Extent(font, word.data(), word.size()) : INT_MAX / 2;
                if (width != INT_MAX / 2) result.widest_word = std::max(result.widest_word, width);
                if (!style.pre && x > left && x + gap + width > right) {
                    finish();
                    gap = 0;
                }
                if (x + gap + width <= right) {
                    put(word, width, gap, font, link, m);
                    continue;
                }
                // Too long for a line: as much as fits, the rest on the next lines.
                while (!word.empty()) {
                    const auto [count, part_width] = Fit(font, word, right - x - gap);
                    if (count < word.size() && x > left && right - x - gap < part_width) {
                        finish();
                        gap = 0;
                        continue;
                    }
                    put(word.substr(0, count), part_width, gap, font, link, m);
                    gap = 0;
                    word.remove_prefix(count);
                    if (!word.empty()) finish();
                }
            }
        }
        if (!line.empty() || first_line) finish();
        result.bottom = y;
        return result;
    }

    // A list item's bullet or number, right-aligned before its text on the
    // first line.
    void Marker(const help::Block& item, int text_left, int top, int first_ascent) {
        const HFONT font = fonts_.Get(0, 0);
        const Metrics& m = MetricsOf(font);
        const std::wstring text = item.number > 0 ? std::to_wstring(item.number) + L"." : std::wstring(1, L'\x2022');
        const int width = Extent(font, text.data(), text.size());
        const int right = text_left - 8;
        const int y = top + first_ascent - m.ascent;
        out_.boxes.push_back({RECT{right - width, y, right, y + m.ascent + m.descent}, text, font, false});
    }

    // A table as columns of framed cells; returns its bottom.
    int Table(const help::Block& table, int left, int right, int y) {
        std::size_t columns = 0;
        for (const help::Row& row : table.rows) columns = std::max(columns, row.cells.size());
        std::vector<int> min_width(columns, 0), max_width(columns, 0);
        for (const help::Row& row : table.rows) {
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                const help::Cell& cell = row.cells[c];
                const FlowResult r = Flow(cell.runs, Style{0, cell.header, false, false}, 0, INT_MAX / 4, 0, false);
                min_width[c] = std::max(min_width[c], r.widest_word + 2 * kCellPadding);
                max_width[c] = std::max(max_width[c], r.widest_line + 2 * kCellPadding);
            }
        }
        // Every column as wide as its widest line when that fits; else each
        // gets its widest word and a share of the rest by how much more it wants.
        const long room = std::max<long>(0, right - left - static_cast<long>(columns) - 1);
        long sum_min = 0, sum_max = 0;
        for (std::size_t c = 0; c < columns; ++c) sum_min += min_width[c], sum_max += max_width[c];
        std::vector<int> widths = max_width;
        if (sum_max > room) {
            for (std::size_t c = 0; c < columns; ++c) {
                widths[c] = min_width[c];
                if (sum_min < room && sum_max > sum_min) {
                    widths[c] +=
                        static_cast<int>((max_width[c] - min_width[c]) * (room - sum_min) / (sum_max - sum_min));
                }
            }
        }
        for (const help::Row& row : table.rows) {
            int bottom = y + 2 * kCellPadding + MetricsOf(fonts_.Get(0, 0)).ascent;
            std::vector<int> xs;
            int x = left + 1;
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                const help::Cell& cell = row.cells[c];
                xs.push_back(x);
                const FlowResult r = Flow(cell.runs, Style{0, cell.header, false, false}, x + kCellPadding,
                                          x + widths[c] - kCellPadding, y + 1 + kCellPadding, true);
                bottom = std::max(bottom, r.bottom + kCellPadding);
                x += widths[c] + 1;
            }
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                if (table.border) {
                    out_.frames.push_back({RECT{xs[c] - 1, y, xs[c] + widths[c] + 1, bottom + 1}, row.cells[c].header});
                }
            }
            y = bottom;
        }
        return y + 1;
    }

    const help::Document& doc_;
    HDC dc_;
    HelpFonts& fonts_;
    HFONT old_font_ = nullptr;
    HFONT selected_ = nullptr;
    std::map<HFONT, Metrics> metrics_;
    HelpLayout out_;
};

// ---- the window ----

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
        case WM_VSCROLL: {
            const int page = std::max(kLineStep, ClientHeight(hwnd) - kLineStep);
            int y = view->scroll;
            switch (LOWORD(wparam)) {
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
            ScrollTo(hwnd, *view, y);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            view->wheel += GET_WHEEL_DELTA_WPARAM(wparam);
            const int notches = view->wheel / WHEEL_DELTA;
            view->wheel -= notches * WHEEL_DELTA;
            ScrollTo(hwnd, *view, view->scroll - notches * 3 * kLineStep);
            return 0;
        }
        case WM_KEYDOWN: {
            const int page = std::max(kLineStep, ClientHeight(hwnd) - kLineStep);
            switch (wparam) {
                case VK_UP: ScrollTo(hwnd, *view, view->scroll - kLineStep); return 0;
                case VK_DOWN: ScrollTo(hwnd, *view, view->scroll + kLineStep); return 0;
                case VK_PRIOR: ScrollTo(hwnd, *view, view->scroll - page); return 0;
                case VK_NEXT: ScrollTo(hwnd, *view, view->scroll + page); return 0;
                case VK_HOME: ScrollTo(hwnd, *view, 0); return 0;
                case VK_END: ScrollTo(hwnd, *view, INT_MAX / 2); return 0;
                case VK_ESCAPE: PostMessageW(hwnd, WM_CLOSE, 0, 0); return 0;  // as the Qt viewer does
                default: break;
            }
            break;
        }
        case WM_LBUTTONDOWN:
            view->pressed = LinkAtClient(*view, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            SetFocus(hwnd);
            return 0;
        case WM_LBUTTONUP: {
            // A click is down and up on the same link.
            const HelpLink* link = LinkAtClient(*view, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            const HelpLink* pressed = view->pressed;
            view->pressed = nullptr;
            if (link != nullptr && link == pressed) Follow(hwnd, *view, link->target);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT) {
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(hwnd, &p);
                SetCursor(LoadCursorW(nullptr, LinkAtClient(*view, p) ? IDC_HAND : IDC_ARROW));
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
        HWND hwnd =
            CreateWindowExW(0, kHelpClass, kHelpCaption, WS_OVERLAPPEDWINDOW | WS_VSCROLL, CW_USEDEFAULT, CW_USEDEFAULT,
                            kWindowWidth, kWindowHeight, nullptr, nullptr, GetModuleHandleW(nullptr), view.get());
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

std::wstring EnvironmentValue(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return value;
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

// Where the help file is looked for: QUORVEL_HELP_DIR alone when it is set;
// else beside the program (the build tree), then the installed data folder.
std::vector<std::wstring> HelpFolders() {
    const std::wstring forced = EnvironmentValue(L"QUORVEL_HELP_DIR");
    if (!forced.empty()) return {forced};
    const std::wstring program = ProgramFolder();
    return {program, FullPath(program + L"\\..\\share\\quorvel")};
}

bool IsAbsolute(const std::wstring& name) {
    if (name.size() >= 2 && (name[0] == L'\\' || name[0] == L'/') && (name[1] == L'\\' || name[1] == L'/')) {
        return true;  // \\server\share, \\?\...
    }
    return name.size() >= 3 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/');
}

bool ShowHelpIndex(Window owner, const std::string& file) {
    const std::wstring name = FromDisplayText(file);
    std::vector<std::wstring> candidates;
    if (IsAbsolute(name)) {
        candidates.push_back(name);
    } else {
        for (const std::wstring& folder : HelpFolders()) {
            const bool ends_with_slash = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
            candidates.push_back(folder + (ends_with_slash ? L"" : L"\\") + name);
        }
    }
    std::wstring tried;
    for (const std::wstring& path : candidates) {
        std::string text;
        IoResult r;
        if (!ReadWholeInput(ToUtf8(path), kMaxHelpFileBytes, "a help file", text, &r, SystemFileOps(),
                            InputKinds::kFilesOnly)) {
            tried += L"\n" + path + L": " + FromDisplayText(r.Reason());
            continue;
        }
        if (ShowDocument(help::ParseHelpDocument(help::ForSystem(text, help::HelpSystem::kWindows)))) return true;
        tried += L"\n" + path + L": the help window could not be made";
    }
    const std::wstring message = L"The help file " + name + L" could not be opened.\n\nLooked for it here:" + tried;
    if (g_message_box_hook != nullptr) {
        g_message_box_hook(Hwnd(owner), message, kHelpCaption, MB_OK | MB_ICONEXCLAMATION);
    } else {
        MessageBoxW(Hwnd(owner), message.c_str(), kHelpCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
}

}  // namespace

HelpFonts::~HelpFonts() {
    for (const Entry& e : fonts_) DeleteObject(e.font);
}

HFONT HelpFonts::Get(int heading, unsigned flags) {
    for (const Entry& e : fonts_) {
        if (e.heading == heading && e.flags == flags) return e.font;
    }
    const bool fixed = (flags & kHelpFixed) != 0;
    LOGFONTW lf{};
    lf.lfHeight = -FontHeight(heading, fixed);
    lf.lfWeight = (flags & kHelpBold) || heading > 0 ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (flags & kHelpItalic) != 0;
    lf.lfUnderline = (flags & kHelpUnderline) != 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
    std::wcscpy(lf.lfFaceName, fixed ? L"Courier New" : L"Tahoma");
    HFONT font = CreateFontIndirectW(&lf);
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(fixed ? ANSI_FIXED_FONT : DEFAULT_GUI_FONT));
    fonts_.push_back({heading, flags, font});
    return font;
}

int HelpLayout::AnchorY(std::string_view name) const {
    for (const auto& [anchor, y] : anchors) {
        if (anchor == name) return y;
    }
    return -1;
}

const HelpLink* HelpLayout::LinkAt(POINT point) const {
    for (const HelpLink& link : links) {
        if (PtInRect(&link.rect, point)) return &link;
    }
    return nullptr;
}

HelpLayout LayOutHelp(const help::Document& doc, HDC dc, int width, HelpFonts& fonts) {
    return Layouter(doc, dc, fonts).Run(width);
}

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
