// SPDX-License-Identifier: MIT
// The help file's HTML subset into blocks and runs, in one pass that never
// looks back: every tag, comment and text is consumed once, so a hostile file
// of any shape costs time in proportion to its size.
#include "platform/help_document.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quorvel::platform::help {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Control characters would draw as boxes: all but the white space become
// U+FFFD, as does a NUL.
char32_t Shown(char32_t cp) {
    if (cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f') return cp;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return kReplacement;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

// One character at pos, advancing pos. A byte that does not begin a valid
// UTF-8 sequence (overlong, surrogate, cut short) is that byte as Latin-1.
char32_t DecodeChar(std::string_view in, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    }
    if (length != 0 && pos + length <= in.size()) {
        bool ok = true;
        for (std::size_t i = 1; i < length && ok; ++i) {
            ok = (byte(pos + i) & 0xC0) == 0x80;
            cp = (cp << 6) | (byte(pos + i) & 0x3F);
        }
        if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            pos += length;
            return cp;
        }
    }
    ++pos;
    return lead;
}

bool IsSpace(char32_t cp) { return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f'; }
bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct NamedEntity {
    std::string_view name;
    char32_t cp;
};
// The entities a hand-written help page uses; an unknown one stays as text.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},    {"nbsp", 0xA0},
    {"iexcl", 0xA1},   {"cent", 0xA2},    {"pound", 0xA3},   {"yen", 0xA5},      {"sect", 0xA7},    {"copy", 0xA9},
    {"laquo", 0xAB},   {"shy", 0xAD},     {"reg", 0xAE},     {"deg", 0xB0},      {"plusmn", 0xB1},  {"sup2", 0xB2},
    {"sup3", 0xB3},    {"micro", 0xB5},   {"para", 0xB6},    {"middot", 0xB7},   {"raquo", 0xBB},   {"frac14", 0xBC},
    {"frac12", 0xBD},  {"frac34", 0xBE},  {"iquest", 0xBF},  {"Auml", 0xC4},     {"Eacute", 0xC9},  {"Ouml", 0xD6},
    {"times", 0xD7},   {"Uuml", 0xDC},    {"szlig", 0xDF},   {"agrave", 0xE0},   {"aacute", 0xE1},  {"auml", 0xE4},
    {"ccedil", 0xE7},  {"egrave", 0xE8},  {"eacute", 0xE9},  {"ouml", 0xF6},     {"divide", 0xF7},  {"uuml", 0xFC},
    {"Omega", 0x3A9},  {"mu", 0x3BC},     {"ndash", 0x2013}, {"mdash", 0x2014},  {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bull", 0x2022},  {"hellip", 0x2026}, {"euro", 0x20AC},  {"trade", 0x2122},
    {"larr", 0x2190},  {"uarr", 0x2191},  {"rarr", 0x2192},  {"darr", 0x2193},   {"minus", 0x2212}, {"ne", 0x2260},
    {"le", 0x2264},    {"ge", 0x2265},
};

// The character of the entity at in[pos] == '&', advancing pos past it; none
// (pos unchanged) when it is no entity, and the '&' is then text.
std::optional<char32_t> DecodeEntity(std::string_view in, std::size_t& pos) {
    std::size_t i = pos + 1;
    if (i < in.size() && in[i] == '#') {
        ++i;
        const bool hex = i < in.size() && (in[i] == 'x' || in[i] == 'X');
        if (hex) ++i;
        const std::size_t digits_start = i;
        std::uint32_t value = 0;
        bool too_big = false;
        for (; i < in.size(); ++i) {
            const char c = in[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) break;
            // Every digit is read; the value stops growing once it is out of range.
            if (!too_big) value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (value > 0x10FFFF) too_big = true;
        }
        if (i == digits_start) return std::nullopt;
        if (i < in.size() && in[i] == ';') ++i;
        pos = i;
        if (too_big || value == 0) return kReplacement;
        return Shown(value);
    }
    const std::size_t name_start = i;
    while (i < in.size() && i - name_start < 8 && IsAsciiAlnum(in[i])) ++i;
    if (i >= in.size() || in[i] != ';') return std::nullopt;
    const std::string_view name = in.substr(name_start, i - name_start);
    for (const NamedEntity& e : kEntities) {
        if (e.name == name) {
            pos = i + 1;
            return e.cp;
        }
    }
    return std::nullopt;
}

// Text with its entities as characters.
std::string DecodeText(std::string_view in) {
    std::string out;
    std::size_t pos = 0;
    while (pos < in.size()) {
        if (in[pos] == '&') {
            if (const auto cp = DecodeEntity(in, pos)) {
                AppendUtf8(out, *cp);
                continue;
            }
            out.push_back('&');
            ++pos;
            continue;
        }
        AppendUtf8(out, Shown(DecodeChar(in, pos)));
    }
    return out;
}

std::string CollapseSpaces(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (IsSpace(static_cast<unsigned char>(c))) {
            space = !out.empty();
        } else {
            if (space) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
    }
    return out;
}

// The position of needle in haystack from pos, ASCII letters in any case.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t pos) {
    const auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(pos), haystack.end(), needle.begin(),
                                needle.end(), [](char a, char b) { return Lower(a) == Lower(b); });
    return it == haystack.end() ? std::string_view::npos : static_cast<std::size_t>(it - haystack.begin());
}

struct Attribute {
    std::string name;   // lower case
    std::string value;  // entities decoded
};

struct Tag {
    std::string name;  // lower case
    bool end = false;
    std::vector<Attribute> attributes;

    const std::string* Find(std::string_view attribute) const {
        for (const Attribute& a : attributes) {
            if (a.name == attribute) return &a.value;
        }
        return nullptr;
    }
};

// The attributes between a tag's name and its '>' (body excludes the '>').
std::vector<Attribute> ParseAttributes(std::string_view body) {
    std::vector<Attribute> attributes;
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < body.size() && (IsSpace(static_cast<unsigned char>(body[i])) || body[i] == '/')) ++i;
    };
    while (true) {
        skip_space();
        if (i >= body.size()) break;
        const std::size_t name_start = i;
        while (i < body.size() && !IsSpace(static_cast<unsigned char>(body[i])) && body[i] != '=' && body[i] != '/') {
            ++i;
        }
        Attribute a;
        for (std::size_t k = name_start; k < i; ++k) a.name.push_back(Lower(body[k]));
        while (i < body.size() && IsSpace(static_cast<unsigned char>(body[i]))) ++i;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && IsSpace(static_cast<unsigned char>(body[i]))) ++i;
            std::size_t value_start = i;
            std::size_t value_end;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                const char quote = body[i];
                value_start = i + 1;
                value_end = body.find(quote, value_start);
                if (value_end == std::string_view::npos) value_end = body.size();  // ends with the tag
                i = std::min(body.size(), value_end + 1);
            } else {
                while (i < body.size() && !IsSpace(static_cast<unsigned char>(body[i]))) ++i;
                value_end = i;
            }
            a.value = DecodeText(body.substr(value_start, value_end - value_start));
        }
        if (i == name_start) ++i;  // a lone '=': step over it
        if (!a.name.empty()) attributes.push_back(std::move(a));
    }
    return attributes;
}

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
