// SPDX-License-Identifier: MIT
// The help document laid out at a width: blocks one below the other, their
// runs flowed into lines word by word (a word too long for a line broken
// where it must), tables as columns of framed cells, every piece measured
// with the fonts it is drawn in.
#include "platform/win32/help_layout.hpp"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <map>

namespace quorvel::platform {
namespace win32_backend {
namespace {

// Layout in pixels.
constexpr int kMargin = 14;
constexpr int kIndent = 26;     // per list level
constexpr int kMaxIndents = 8;  // deeper lists are drawn at this depth
constexpr int kCellPadding = 4;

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
        LineFlow flow(*this, style, left, right, y, emit);
        for (const help::Run& run : runs) flow.Add(run);
        return flow.End();
    }

    // One Flow: the line being filled, where it stands, and what the lines
    // so far measured.
    class LineFlow {
    public:
        LineFlow(Layouter& layouter, const Style& style, int left, int right, int y, bool emit)
            : l_(layouter),
              style_(style),
              left_(left),
              right_(right),
              y_(y),
              emit_(emit),
              x_(left),
              plain_(layouter.fonts_.Get(style.heading,
                                         (style.bold ? kHelpBold : 0u) | (style.fixed ? kHelpFixed : 0u))) {}

        // A run's line ends, spaces and words, in its font.
        void Add(const help::Run& run) {
            const HFONT font = l_.FontFor(style_, run);
            const Face face{font, run.link.empty() ? nullptr : &run.link, &l_.MetricsOf(font)};
            const std::wstring text = FromUtf8(run.text);
            std::size_t i = 0;
            while (i < text.size()) {
                if (text[i] == L'\n') {
                    FinishLine();
                    space_ = false;
                    ++i;
                    continue;
                }
                if (!style_.pre && text[i] == L' ') {
                    space_ = !line_.empty() || x_ > left_;
                    ++i;
                    continue;
                }
                // A word, or in pre a stretch up to the line end.
                std::size_t end = i;
                while (end < text.size() && text[end] != L'\n' && (style_.pre || text[end] != L' ')) ++end;
                const int gap = space_ ? face.metrics->space : 0;
                space_ = false;
                Word(std::wstring_view(text.data() + i, end - i), gap, face);
                i = end;
            }
        }

        // The last line finished (an empty flow is one empty line).
        FlowResult End() {
            if (!line_.empty() || first_line_) FinishLine();
            result_.bottom = y_;
            return result_;
        }

    private:
        // How a piece of text is drawn.
        struct Face {
            HFONT font;
            const std::string* link;  // nullptr for none
            const Metrics* metrics;
        };

        // Words longer than this are not measured whole (see Word).
        static constexpr std::size_t kMeasuredWord = 256;
        static constexpr int kUnmeasured = INT_MAX / 2;

        // A word after gap pixels of space: on this line when it fits, else
        // on the next; broken over lines when it fits on none.
        void Word(std::wstring_view word, int gap, const Face& face) {
            // Short words are measured whole; a long one goes straight to
            // BreakWord, which measures a line's worth at a time.
            const int width =
                word.size() <= kMeasuredWord ? l_.Extent(face.font, word.data(), word.size()) : kUnmeasured;
            if (width != kUnmeasured) result_.widest_word = std::max(result_.widest_word, width);
            if (!style_.pre && x_ > left_ && x_ + gap + width > right_) {
                FinishLine();
                gap = 0;
            }
            if (x_ + gap + width <= right_) {
                Put(word, width, gap, face);
                return;
            }
            BreakWord(word, gap, face);
        }

        // Too long for a line: as much as fits, the rest on the next lines.
        void BreakWord(std::wstring_view word, int gap, const Face& face) {
            while (!word.empty()) {
                const auto [count, part_width] = l_.Fit(face.font, word, right_ - x_ - gap);
                if (count < word.size() && x_ > left_ && right_ - x_ - gap < part_width) {
                    FinishLine();
                    gap = 0;
                    continue;
                }
                Put(word.substr(0, count), part_width, gap, face);
                gap = 0;
                word.remove_prefix(count);
                if (!word.empty()) FinishLine();
            }
        }

        // Puts text (no line end in it) at x on the line, after gap pixels of
        // space; joined to the piece before when that one is drawn alike.
        void Put(std::wstring_view text, int width, int gap, const Face& face) {
            if (!line_.empty() && line_.back().font == face.font && line_.back().link == face.link &&
                line_.back().x + line_.back().width == x_) {
                Item& last = line_.back();
                if (gap > 0) last.text.push_back(L' ');
                last.text.append(text);
                last.width += gap + width;
            } else {
                line_.push_back(Item{x_ + gap, width, std::wstring(text), face.font, face.link, *face.metrics});
            }
            x_ += gap + width;
        }

        // Ends the line: as high as its tallest piece (an empty line as the
        // plain font), its pieces put out when emitting, and a new line below.
        void FinishLine() {
            int ascent = 0, descent = 0;
            for (const Item& item : line_) {
                ascent = std::max(ascent, item.metrics.ascent);
                descent = std::max(descent, item.metrics.descent);
            }
            if (line_.empty()) {
                const Metrics& m = l_.MetricsOf(plain_);
                ascent = m.ascent, descent = m.descent;
            }
            if (first_line_) result_.first_ascent = ascent;
            first_line_ = false;
            result_.widest_line = std::max(result_.widest_line, x_ - left_);
            if (emit_) Emit(ascent);
            line_.clear();
            y_ += ascent + descent;
            x_ = left_;
        }

        // The line's pieces as boxes and links, on a common baseline ascent
        // below the line's top.
        void Emit(int ascent) {
            // Each piece measured as it will be drawn: its words one by one
            // can add up to more (a font's overhang counts per call), which
            // would leave gaps and underline past a link's end.
            int shift = 0;
            for (Item& item : line_) {
                item.x -= shift;
                const int drawn = l_.Extent(item.font, item.text.data(), item.text.size());
                if (drawn < item.width) shift += item.width - drawn, item.width = drawn;
                const int top = y_ + ascent - item.metrics.ascent;
                const RECT rect{item.x, top, item.x + item.width, top + item.metrics.ascent + item.metrics.descent};
                if (item.link) l_.out_.links.push_back({rect, *item.link});
                l_.out_.boxes.push_back({rect, std::move(item.text), item.font, item.link != nullptr});
            }
        }

        Layouter& l_;
        const Style style_;
        const int left_;
        const int right_;
        int y_;
        const bool emit_;
        int x_;
        const HFONT plain_;
        std::vector<Item> line_;
        bool first_line_ = true;
        bool space_ = false;  // a space since the last word, maybe at the end of the run before
        FlowResult result_;
    };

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

}  // namespace win32_backend
}  // namespace quorvel::platform
