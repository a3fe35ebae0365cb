// SPDX-License-Identifier: MIT
// The help file's HTML subset into blocks and runs (its characters and tags
// read by help_markup.cpp), in one pass that never looks back: every tag,
// comment and text is consumed once, so a hostile file of any shape costs
// time in proportion to its size.
#include "platform/help_document.hpp"

#include <algorithm>
#include <optional>

#include "platform/help_markup.hpp"

namespace quorvel::platform::help {
namespace {

// A line end at the end of a block or cell adds no line: the one before
// </pre> closes the last line, a last <br> has nothing after it.
void TrimLineEnds(std::vector<Run>& runs) {
    while (!runs.empty()) {
        std::string& text = runs.back().text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty()) break;
        runs.pop_back();
    }
}

bool IsHeading(const std::string& name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Tags that end the paragraph they stand in.
bool IsBlockTag(const std::string& name) {
    static constexpr std::string_view kBlocks[] = {
        "p",      "div", "ul",   "ol",      "li",     "pre",      "table",   "blockquote",
        "hr",     "dl",  "dt",   "dd",      "center", "section",  "article", "header",
        "footer", "nav", "main", "address", "form",   "fieldset", "body",    "html",
        "head",   "h1",  "h2",   "h3",      "h4",     "h5",       "h6",
    };
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

class Parser {
public:
    explicit Parser(std::string_view in) : in_(in), last_gt_(in.rfind('>')) {}

    Document Parse() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '<') {
                if (!Markup()) Text('<'), ++pos_;
            } else if (c == '&') {
                if (const auto cp = DecodeEntity(in_, pos_)) {
                    Text(*cp);
                } else {
                    Text('&');
                    ++pos_;
                }
            } else {
                Text(Shown(DecodeChar(in_, pos_)));
            }
        }
        EndTable();
        CloseBlock();
        return std::move(doc_);
    }

private:
    struct List {
        bool ordered = false;
        int next = 1;
    };

    // A tag, comment or declaration at pos_ == '<', consumed; false when the
    // '<' is only text.
    bool Markup() {
        const std::size_t start = pos_;
        if (start + 1 >= in_.size()) return false;
        const char next = in_[start + 1];
        if (next == '!') {
            if (in_.substr(start, 4) == "<!--") {
                const std::size_t end = in_.find("-->", start + 4);
                pos_ = end == std::string_view::npos ? in_.size() : end + 3;
            } else {
                SkipPast('>', start);
            }
            return true;
        }
        if (next == '?') {
            SkipPast('>', start);
            return true;
        }
        const bool end = next == '/';
        const std::size_t name_start = start + (end ? 2 : 1);
        if (name_start >= in_.size() || !IsAsciiAlpha(in_[name_start])) return false;
        // A tag ends at the first '>' (even inside quotes: a '>' in an
        // attribute value is not worth a second scan); none left: it is text.
        if (last_gt_ == std::string_view::npos || last_gt_ < name_start) return false;
        const std::size_t gt = in_.find('>', name_start);
        Tag tag;
        tag.end = end;
        std::size_t i = name_start;
        while (i < gt && IsAsciiAlnum(in_[i])) tag.name.push_back(Lower(in_[i++]));
        if (!end) tag.attributes = ParseAttributes(in_.substr(i, gt - i));
        pos_ = gt + 1;
        if (!tag.end && (tag.name == "script" || tag.name == "style")) {
            SkipRawText("</" + tag.name);
        } else if (!tag.end && tag.name == "title") {
            const std::size_t text_start = pos_;
            SkipRawText("</title");
            const std::size_t text_end = std::min(FindNoCase(in_, "</title", text_start), in_.size());
            if (doc_.title.empty())
                doc_.title = CollapseSpaces(DecodeText(in_.substr(text_start, text_end - text_start)));
        } else {
            Handle(tag);
        }
        return true;
    }

    void SkipPast(char c, std::size_t from) {
        const std::size_t at = in_.find(c, from);
        pos_ = at == std::string_view::npos ? in_.size() : at + 1;
    }

    // Past the end tag that closes raw text (script, style, title), or to the
    // end of the input when there is none.
    void SkipRawText(const std::string& end_tag) {
        const std::size_t at = FindNoCase(in_, end_tag, pos_);
        if (at == std::string_view::npos) {
            pos_ = in_.size();
        } else {
            SkipPast('>', at);
        }
    }

    void Handle(const Tag& tag) {
        const std::string& name = tag.name;
        if (const std::string* id = tag.Find("id"); id && !tag.end && !id->empty()) AddAnchor(*id);
        if (name == "a") {
            if (tag.end) {
                link_.clear();
                return;
            }
            if (const std::string* anchor = tag.Find("name"); anchor && !anchor->empty()) AddAnchor(*anchor);
            if (const std::string* href = tag.Find("href")) link_ = *href;
            return;
        }
        if (name == "b" || name == "strong") return Count(bold_, tag.end);
        if (name == "i" || name == "em" || name == "cite" || name == "var" || name == "dfn") {
            return Count(italic_, tag.end);
        }
        if (name == "code" || name == "tt" || name == "kbd" || name == "samp") return Count(code_, tag.end);
        if (name == "br") return Break();
        if (name == "table") return tag.end ? CloseTable() : OpenTable(tag);
        if (table_ && TableTag(tag)) return;
        if (!IsBlockTag(name)) return;  // unknown or inline: its text is kept

        if (table_) {
            // Inside a cell a block is only a new line.
            if (in_cell_) Break();
            return;
        }
        if (name == "ul" || name == "ol") {
            CloseBlock();
            if (!tag.end) {
                List list;
                list.ordered = name == "ol";
                if (const std::string* start = tag.Find("start")) list.next = ParseNumber(*start, 1);
                lists_.push_back(list);
            } else if (!lists_.empty()) {
                lists_.pop_back();
            }
            return;
        }
        if (name == "pre") {
            CloseBlock();
            if (!tag.end) {
                Open(BlockKind::kPre);
                skip_newline_ = true;
            }
            return;
        }
        if (IsHeading(name)) {
            if (tag.end && block_ && block_->kind != BlockKind::kHeading) return;
            CloseBlock();
            if (!tag.end) Open(BlockKind::kHeading).level = name[1] - '0';
            return;
        }
        if (name == "li") {
            CloseBlock();
            if (!tag.end) {
                Block& item = Open(BlockKind::kListItem);
                item.depth = std::max(item.depth, 1);
                if (!lists_.empty() && lists_.back().ordered) item.number = lists_.back().next++;
            }
            return;
        }
        CloseBlock();  // p, div and the rest
    }

    static int ParseNumber(const std::string& text, int fallback) {
        int value = 0;
        std::size_t i = 0;
        for (; i < text.size() && i < 6 && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
        return i == 0 ? fallback : value;
    }

    static void Count(int& depth, bool end) {
        if (!end) {
            ++depth;
        } else if (depth > 0) {
            --depth;
        }
    }

    void AddAnchor(const std::string& name) {
        // The open block (or table) will be pushed at this index; when it
        // turns out empty, the next block takes the index.
        doc_.anchors.push_back({name, doc_.blocks.size()});
    }

    // ---- blocks ----

    Block& Open(BlockKind kind) {
        CloseBlock();
        block_ = Block{};
        block_->kind = kind;
        block_->depth = static_cast<int>(lists_.size());
        space_ = false;
        after_cr_ = false;
        column_ = 0;
        return *block_;
    }

    void CloseBlock() {
        if (!block_) return;
        Block block = std::move(*block_);
        block_.reset();
        space_ = false;
        link_.clear();  // an unclosed link ends with its block
        skip_newline_ = false;
        TrimLineEnds(block.runs);
        if (!block.runs.empty()) doc_.blocks.push_back(std::move(block));
    }

    // ---- tables ----

    void OpenTable(const Tag& tag) {
        if (table_) {
            ++nested_tables_;  // its rows and cells count as the outer table's
            return;
        }
        CloseBlock();
        table_ = Block{};
        table_->kind = BlockKind::kTable;
        table_->depth = static_cast<int>(lists_.size());
        const std::string* border = tag.Find("border");
        table_->border = border && (border->empty() || ParseNumber(*border, 1) > 0);
        in_cell_ = false;
    }

    void CloseTable() {
        if (nested_tables_ > 0) {
            --nested_tables_;
            return;
        }
        EndTable();
    }

    void EndTable() {
        if (!table_) return;
        Block table = std::move(*table_);
        table_.reset();
        in_cell_ = false;
        nested_tables_ = 0;
        space_ = false;
        for (Row& row : table.rows) {
            for (Cell& cell : row.cells) TrimLineEnds(cell.runs);
        }
        if (!table.rows.empty()) doc_.blocks.push_back(std::move(table));
    }

    bool TableTag(const Tag& tag) {
        if (tag.name == "tr") {
            if (!tag.end) table_->rows.emplace_back();
            in_cell_ = false;
            space_ = false;
            return true;
        }
        if (tag.name == "td" || tag.name == "th") {
            if (!tag.end) StartCell(tag.name == "th");
            in_cell_ = false;
            if (!tag.end) in_cell_ = true;
            space_ = false;
            return true;
        }
        // Parts of a table that hold no text of their own.
        return tag.name == "thead" || tag.name == "tbody" || tag.name == "tfoot" || tag.name == "caption" ||
               tag.name == "col" || tag.name == "colgroup";
    }

    void StartCell(bool header) {
        link_.clear();  // nor does a link go from cell to cell
        if (table_->rows.empty()) table_->rows.emplace_back();
        table_->rows.back().cells.push_back(Cell{header, {}});
        space_ = false;
    }

    // ---- text ----

    // Where text goes now: the open cell, the open block, or a new paragraph.
    std::vector<Run>& Target() {
        if (table_) {
            if (!in_cell_) {
                StartCell(false);
                in_cell_ = true;
            }
            return table_->rows.back().cells.back().runs;
        }
        if (!block_) Open(BlockKind::kParagraph);
        return block_->runs;
    }

    bool InPre() const { return !table_ && block_ && block_->kind == BlockKind::kPre; }

    void Put(std::vector<Run>& runs, char32_t cp) { Put(runs, cp, link_); }
    void Put(std::vector<Run>& runs, char32_t cp, const std::string& link) {
        Run style;
        style.bold = bold_ > 0;
        style.italic = italic_ > 0;
        style.code = code_ > 0;
        style.link = link;
        if (runs.empty() || runs.back().bold != style.bold || runs.back().italic != style.italic ||
            runs.back().code != style.code || runs.back().link != style.link) {
            runs.push_back(std::move(style));
        }
        AppendUtf8(runs.back().text, cp);
    }

    void Text(char32_t cp) {
        if (InPre()) return PreText(cp);
        if (IsSpace(cp)) {
            // Only a space between words counts, and only once.
            if (table_ ? in_cell_ : static_cast<bool>(block_)) space_ = true;
            return;
        }
        std::vector<Run>& runs = Target();
        if (space_ && !runs.empty() && runs.back().text.back() != '\n') {
            // A space goes with the text before it, but never into a link
            // it does not stand in (it would be underlined).
            Run& last = runs.back();
            if (last.link.empty() || last.link == link_) {
                last.text.push_back(' ');
            } else {
                Put(runs, ' ', "");
            }
        }
        space_ = false;
        Put(runs, cp, link_);
    }

    void PreText(char32_t cp) {
        // CR LF and a lone CR are each one line end.
        if (cp == '\n' && after_cr_) {
            after_cr_ = false;
            return;
        }
        after_cr_ = cp == '\r';
        if (cp == '\r') cp = '\n';
        if (skip_newline_) {
            skip_newline_ = false;
            if (cp == '\n') return;
        }
        if (cp == '\t') {
            // Tab stops every 8 columns, as a terminal has them.
            do PutPre(' ');
            while (column_ % 8 != 0);
            return;
        }
        PutPre(cp);
    }

    void PutPre(char32_t cp) {
        Put(block_->runs, cp);
        column_ = cp == '\n' ? 0 : column_ + 1;
    }

    // <br>: a new line within the block (a cell's too).
    void Break() {
        if (InPre()) return PutPre('\n');
        if (table_ && !in_cell_) return;
        if (!table_ && !block_) return;
        std::vector<Run>& runs = Target();
        space_ = false;
        if (runs.empty()) return;  // nothing to break from
        Put(runs, '\n');
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    const std::size_t last_gt_;
    Document doc_;
    std::optional<Block> block_;  // the paragraph, heading, item or pre being read
    std::optional<Block> table_;  // the table being read
    bool in_cell_ = false;
    int nested_tables_ = 0;
    std::vector<List> lists_;
    int bold_ = 0, italic_ = 0, code_ = 0;
    std::string link_;
    bool space_ = false;         // white space seen since the last character
    bool skip_newline_ = false;  // the line end right after <pre> is not text
    bool after_cr_ = false;
    int column_ = 0;
};

}  // namespace

long Document::AnchorBlock(std::string_view name) const {
    for (const Anchor& a : anchors) {
        if (a.name == name) return static_cast<long>(a.block);
    }
    return -1;
}

Document ParseHelpDocument(std::string_view html) { return Parser(html).Parse(); }

std::string ForSystem(std::string_view html, HelpSystem system) {
    const std::string_view mine = system == HelpSystem::kPosix ? "posix" : "windows";
    const std::string_view other = system == HelpSystem::kPosix ? "windows" : "posix";
    const std::string open_mine = "<!--" + std::string(mine) + "-->", close_mine = "<!--/" + std::string(mine) + "-->";
    const std::string open_other = "<!--" + std::string(other) + "-->";
    const std::string close_other = "<!--/" + std::string(other) + "-->";
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t mark = html.find("<!--", i);
        if (mark == std::string_view::npos) break;
        out.append(html, i, mark - i);
        const std::string_view rest = html.substr(mark);
        if (rest.starts_with(open_other)) {
            const std::size_t end = html.find(close_other, mark);
            i = end == std::string_view::npos ? html.size() : end + close_other.size();
        } else if (rest.starts_with(open_mine)) {
            i = mark + open_mine.size();
        } else if (rest.starts_with(close_mine) || rest.starts_with(close_other)) {
            i = mark + (rest.starts_with(close_mine) ? close_mine.size() : close_other.size());
        } else {
            out += "<!--";  // any other comment stays as it is
            i = mark + 4;
        }
    }
    if (i < html.size()) out.append(html, i);
    return out;
}

std::string PlainText(const std::vector<Run>& runs) {
    std::string text;
    for (const Run& r : runs) text += r.text;
    return text;
}

}  // namespace quorvel::platform::help
