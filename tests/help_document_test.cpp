// SPDX-License-Identifier: MIT
// The help document's parser: small pages against the model they must give,
// hostile input of every shape, and our own help file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/help_document.hpp"
#include "test_support.hpp"

namespace quorvel::platform::help {

// Readable models in failure messages.
void PrintTo(const Run& r, std::ostream* os) {
    *os << (r.bold ? "b" : "") << (r.italic ? "i" : "") << (r.code ? "c" : "") << '"' << r.text << '"';
    if (!r.link.empty()) *os << "->" << r.link;
}
void PrintTo(const Block& b, std::ostream* os) {
    *os << "{kind " << static_cast<int>(b.kind) << " level " << b.level << " depth " << b.depth << " number "
        << b.number << (b.border ? " border" : "");
    for (const Run& r : b.runs) *os << ' ', PrintTo(r, os);
    for (const Row& row : b.rows) {
        *os << " [";
        for (const Cell& c : row.cells) {
            *os << (c.header ? " th(" : " td(");
            for (const Run& r : c.runs) PrintTo(r, os);
            *os << ')';
        }
        *os << " ]";
    }
    *os << '}';
}
void PrintTo(const Anchor& a, std::ostream* os) { *os << a.name << '@' << a.block; }

namespace {

Run Styled(std::string text, bool bold, bool italic, bool code, std::string link = "") {
    Run r;
    r.text = std::move(text);
    r.bold = bold;
    r.italic = italic;
    r.code = code;
    r.link = std::move(link);
    return r;
}
Run R(std::string text) { return Styled(std::move(text), false, false, false); }
Run B(std::string text) { return Styled(std::move(text), true, false, false); }
Run I(std::string text) { return Styled(std::move(text), false, true, false); }
Run C(std::string text) { return Styled(std::move(text), false, false, true); }
Run L(std::string text, std::string href) { return Styled(std::move(text), false, false, false, std::move(href)); }

Block P(std::vector<Run> runs) { return Block{BlockKind::kParagraph, 0, 0, 0, false, std::move(runs), {}}; }
Block H(int level, std::vector<Run> runs) {
    return Block{BlockKind::kHeading, level, 0, 0, false, std::move(runs), {}};
}
Block Li(int depth, int number, std::vector<Run> runs) {
    return Block{BlockKind::kListItem, 0, depth, number, false, std::move(runs), {}};
}
Block Table(bool border, std::vector<Row> rows) {
    return Block{BlockKind::kTable, 0, 0, 0, border, {}, std::move(rows)};
}
Cell Td(std::vector<Run> runs) { return Cell{false, std::move(runs)}; }
Cell Th(std::vector<Run> runs) { return Cell{true, std::move(runs)}; }

struct Case {
    const char* name;
    std::string html;
    std::vector<Block> blocks;
    std::vector<Anchor> anchors;
};

TEST(HelpDocument, PagesGiveTheirModel) {
    const Case cases[] = {
        {"white space is one space, none at the ends",
         "<p>  one\n\t two  </p><p>three</p>",
         {P({R("one two")}), P({R("three")})},
         {}},
        {"text without <p> is a paragraph", "loose words", {P({R("loose words")})}, {}},
        {"a space goes with the text before it",
         "<p>a <b>bold</b> <i>it</i> <code>x&gt;y</code></p>",
         {P({R("a "), B("bold "), I("it "), C("x>y")})},
         {}},
        {"nested and synonym styles",
         "<p><strong>s<em>e</em></strong><tt>t</tt><kbd>k</kbd></p>",
         {P({B("s"), Styled("e", true, true, false), C("tk")})},
         {}},
        {"headings keep their level; an anchor in one points at it",
         "<h1>Title</h1><h2><a name=\"s\"></a>Sec</h2><h6>six</h6><p>x</p>",
         {H(1, {R("Title")}), H(2, {R("Sec")}), H(6, {R("six")}), P({R("x")})},
         {{"s", 1}}},
        {"an anchor between blocks points at the next one; id counts too",
         "<p id=\"p1\">x</p><a name=\"mid\"></a><p>y</p><a name=\"end\"></a>",
         {P({R("x")}), P({R("y")})},
         {{"p1", 0}, {"mid", 1}, {"end", 2}}},
        {"bullets, numbers from start, nesting, unclosed items",
         "<ul><li>a<li>b</ul><ol start=\"3\"><li>c</li><li>d<ol><li>e</ol></ol>",
         {Li(1, 0, {R("a")}), Li(1, 0, {R("b")}), Li(1, 3, {R("c")}), Li(1, 4, {R("d")}), Li(2, 1, {R("e")})},
         {}},
        {"an item outside any list is a bullet", "<li>x", {Li(1, 0, {R("x")})}, {}},
        {"pre keeps its text, not its first and last line end; tabs go to 8 columns",
         "<pre>\n a\tb\r\n  <b>c</b>\rd\n</pre>",
         {Block{BlockKind::kPre, 0, 0, 0, false, {R(" a      b\n  "), B("c"), R("\nd")}, {}}},
         {}},
        {"br is a line end, a last one adds none", "<p>a<br>b<br/><br></p>", {P({R("a\nb")})}, {}},
        {"table rows, header and empty cells, border",
         "<table border=\"1\"><tr><th>H</th><td>x <b>y</b> </td></tr><tr><td></td></tr></table><p>after</p>",
         {Table(true, {Row{{Th({R("H")}), Td({R("x "), B("y")})}}, Row{{Td({})}}}), P({R("after")})},
         {}},
        {"no border attribute or border 0 is no border",
         "<table border=0><tr><td>a</table><table><td>b</table>",
         {Table(false, {Row{{Td({R("a")})}}}), Table(false, {Row{{Td({R("b")})}}})},
         {}},
        {"text outside a cell gets one; a block in a cell is a line end",
         "<table><tr>loose<td>p1<p>p2</td></tr></table>",
         {Table(false, {Row{{Td({R("loose")}), Td({R("p1\np2")})}}})},
         {}},
        {"a nested table's cells join the outer table",
         "<table><tr><td>a<table><tr><td>b</td></tr></table></td></tr></table>",
         {Table(false, {Row{{Td({R("a")})}}, Row{{Td({R("b")})}}})},
         {}},
        {"links: the run carries the href; quotes, case and bare values",
         "<P><A HREF='#x' NAME=y>go</A> on <a href=#z>z</a></P>",
         {P({L("go", "#x"), R(" on "), L("z", "#z")})},
         {{"y", 0}}},
        {"an unclosed link ends with its block",
         "<p><a href=\"#a\">x</p><p>y</p>",
         {P({L("x", "#a")}), P({R("y")})},
         {}},
        {"entities, named and numeric",
         "<p>&amp;&lt;&gt;&quot;&apos;&nbsp;&copy;&#65;&#x42;&#X43;&#233;&#x20AC;</p>",
         {P({R("&<>\"'\u00A0\u00A9ABC\u00E9\u20AC")})},
         {}},
        {"invalid code points are U+FFFD",
         "<p>&#0;&#x110000;&#99999999999999999999;&#xD800;&#x1;&#150;</p>",
         {P({R("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")})},
         {}},
        {"what is no entity stays text",
         "<p>&bogus; &amp &#; &#x; a&b &</p>",
         {P({R("&bogus; &amp &#; &#x; a&b &")})},
         {}},
        {"unknown tags go, their text stays", "<p>a<blink>b</blink><font size=9>c</font></p>", {P({R("abc")})}, {}},
        {"script, style and comments go with their content",
         "<p>a<script>if (x<y) document.write('<b>')</script><STYLE>p{}</STYLE><!-- <p>c</p> -->b</p>",
         {P({R("ab")})},
         {}},
        {"declarations and processing instructions go",
         "<!DOCTYPE html><?xml version=\"1.0\"?><p>x</p>",
         {P({R("x")})},
         {}},
        {"the title is not body text",
         "<html><head><title> Quorvel &amp;\n Help </title></head><body>b</body>",
         {P({R("b")})},
         {}},
        {"stray < and > are text", "<p>1 < 2 > 0 <3 </ x a<</p>", {P({R("1 < 2 > 0 <3 </ x a<")})}, {}},
        {"a tag that never ends is text", "<p>a <b class=\"x", {P({R("a <b class=\"x")})}, {}},
        {"an unclosed bold lasts to the end", "<p>x <b>y<p>z", {P({R("x "), B("y")}), P({B("z")})}, {}},
        {"stray end tags change nothing", "</b></i></ul></table></pre></h2><p>x</p>", {P({R("x")})}, {}},
        {"NUL and controls are U+FFFD",
         std::string("<p>a\0b\x01"
                     "c\x7F</p>",
                     13),
         {P({R("a\uFFFDb\uFFFDc\uFFFD")})},
         {}},
        {"invalid UTF-8 reads as Latin-1, a C1 byte as U+FFFD",
         "<p>\xE9t\xC3\xA9 \x80 \xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\xAF \xE2\x82</p>",
         {P({R("\u00E9t\u00E9 \uFFFD \U0001F600 \u00ED\u00A0\uFFFD \u00C0\u00AF \u00E2\uFFFD")})},
         {}},
        {"empty blocks are dropped", "<p></p><h2> </h2><ul><li></li></ul><pre>\n</pre><table></table>", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = ParseHelpDocument(c.html);
        EXPECT_EQ(doc.blocks, c.blocks);
        EXPECT_EQ(doc.anchors, c.anchors);
    }
    EXPECT_EQ(ParseHelpDocument("<title> Quorvel &amp;\n Help </title>").title, "Quorvel & Help");
}

// Every text of doc, cells included.
std::vector<std::string> Texts(const Document& doc) {
    std::vector<std::string> texts;
    for (const Block& b : doc.blocks) {
        for (const Run& r : b.runs) texts.push_back(r.text);
        for (const Row& row : b.rows) {
            for (const Cell& cell : row.cells) {
                for (const Run& r : cell.runs) texts.push_back(r.text);
            }
        }
    }
    return texts;
}

// All of a document's text, its runs joined.
std::string PlainTextOf(const Document& doc) {
    std::string all;
    for (const std::string& text : Texts(doc)) all += text;
    return all;
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80                 ? 1
                              : c >= 0xF0 && c <= 0xF4 ? 4
                              : c >= 0xE0              ? 3
                              : c >= 0xC2 && c <= 0xDF ? 2
                                                       : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Each of these is a megabyte of one line; a parser that goes back over what
// it has read would take hours on some of them (the test's time limit ends it).
TEST(HelpDocument, AMegabyteOfAnyShapeIsReadOnce) {
    constexpr std::size_t kSize = 1 << 20;
    const auto times = [](const std::string& piece) {
        std::string s;
        while (s.size() < kSize) s += piece;
        return s;
    };
    struct Hostile {
        const char* name;
        std::string html;
        std::size_t text_bytes;  // the bytes of text in the model
    };
    const Hostile cases[] = {
        {"one word", "<p>" + std::string(kSize, 'x'), kSize},
        {"tags that never end", times("<a"), kSize},
        {"entities that never end", times("&#"), kSize},
        {"an unclosed comment", "x<!--" + times("-- >"), 1},
        {"an unclosed script", "x<script>" + times("</scrip"), 1},
        {"a tag with a megabyte of attributes", "<p a" + times(" b=\"c\"") + ">y", 1},
        {"bold opened a quarter million times", times("<b>") + "z", 1},
        {"lists nested a quarter million deep", times("<ul>") + "<li>z", 1},
        {"a row of a quarter million cells", "<table>" + times("<td>z") + "</table>", kSize / 5 + 1},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = ParseHelpDocument(c.html);
        std::size_t bytes = 0;
        for (const std::string& t : Texts(doc)) bytes += t.size();
        EXPECT_EQ(bytes, c.text_bytes);
    }
    const Document deep = ParseHelpDocument(times("<ul>") + "<li>z");
    ASSERT_EQ(deep.blocks.size(), 1u);
    EXPECT_EQ(deep.blocks[0].depth, static_cast<int>(kSize / 4));
}

// Random mixtures of the pieces that trip parsers: whatever comes out is
// valid UTF-8, no text has a tag's '<' in it, and every anchor points at a
// block or just past the last.
TEST(HelpDocument, RandomMarkupGivesAConsistentModel) {
    const std::vector<std::string> pieces = {
        "<p>",
        "</p>",
        "<h2>",
        "</h3>",
        "<ul>",
        "<ol>",
        "</ol>",
        "<li>",
        "<pre>",
        "</pre>",
        "<table border=1>",
        "</table>",
        "<tr>",
        "<td>",
        "</td>",
        "<th>",
        "<b>",
        "</b>",
        "<i>",
        "<code>",
        "<a href=\"#x\">",
        "</a>",
        "<a name=\"x\">",
        "<br>",
        "<script>",
        "</script>",
        "<!--",
        "-->",
        "<title>",
        "&",
        "&amp;",
        "&#",
        "&#x1F600;",
        "<",
        ">",
        "\"",
        "'",
        "=",
        "\n",
        "\r",
        "\t",
        " ",
        "word",
        std::string(1, '\0'),
        "\xFF",
        "\xC3",
        "\xA9",
        "\xE2\x82\xAC",
    };
    std::mt19937 random(20240611);
    for (int n = 0; n < 3000; ++n) {
        std::string html;
        const int length = static_cast<int>(random() % 40);
        for (int k = 0; k < length; ++k) html += pieces[random() % pieces.size()];
        SCOPED_TRACE(testing::PrintToString(html));
        const Document doc = ParseHelpDocument(html);
        EXPECT_TRUE(ValidUtf8(doc.title));
        for (const std::string& t : Texts(doc)) {
            ASSERT_TRUE(ValidUtf8(t));
            ASSERT_FALSE(t.empty());
            ASSERT_EQ(t.find('\0'), std::string::npos);
        }
        for (const Anchor& a : doc.anchors) ASSERT_LE(a.block, doc.blocks.size());
        for (const Block& b : doc.blocks) {
            ASSERT_EQ(b.kind == BlockKind::kTable, b.runs.empty());
        }
    }
}

TEST(HelpDocument, EachSystemReadsItsOwnParts) {
    const struct {
        const char* what;
        const char* html;
        const char* posix;
        const char* windows;
    } rows[] = {
        {"no markers", "<p>a <!-- note --> b</p>", "<p>a <!-- note --> b</p>", "<p>a <!-- note --> b</p>"},
        {"a part each", "<p>in <!--posix-->~/.config<!--/posix--><!--windows-->%APPDATA%<!--/windows-->.</p>",
         "<p>in ~/.config.</p>", "<p>in %APPDATA%.</p>"},
        {"whole blocks", "<!--windows-->\n<p>W</p>\n<!--/windows--><p>both</p>", "<p>both</p>",
         "\n<p>W</p>\n<p>both</p>"},
        {"an unclosed part runs to the end", "<p>a</p><!--posix--><p>b</p>", "<p>a</p><p>b</p>", "<p>a</p>"},
        {"a stray closing marker goes", "x<!--/windows-->y", "xy", "xy"},
        {"a comment not closed stays text", "x<!--", "x<!--", "x<!--"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ForSystem(row.html, HelpSystem::kPosix), row.posix) << row.what;
        EXPECT_EQ(ForSystem(row.html, HelpSystem::kWindows), row.windows) << row.what;
    }
}

// What our help says of the settings folder is this system's alone.
TEST(HelpDocument, OurHelpFileNamesEachSystemsOwnFolders) {
    const std::vector<std::uint8_t> bytes = test::ReadAll(QUORVEL_DATA_DIR "/quorvel.hlp");
    const std::string html(bytes.begin(), bytes.end());
    const std::string posix = PlainTextOf(ParseHelpDocument(ForSystem(html, HelpSystem::kPosix)));
    const std::string windows = PlainTextOf(ParseHelpDocument(ForSystem(html, HelpSystem::kWindows)));
    for (const char* word : {"~/.config/quorvel", "XDG_CONFIG_HOME", "/usr/share/doc/quorvel", "home folder"}) {
        EXPECT_NE(posix.find(word), std::string::npos) << word;
        EXPECT_EQ(windows.find(word), std::string::npos) << word;
    }
    for (const char* word : {"%APPDATA%\\quorvel", "Documents folder", "Start-menu shortcut"}) {
        EXPECT_NE(windows.find(word), std::string::npos) << word;
        EXPECT_EQ(posix.find(word), std::string::npos) << word;
    }
}

class OurHelpFile : public ::testing::TestWithParam<HelpSystem> {};
INSTANTIATE_TEST_SUITE_P(HelpDocument, OurHelpFile, ::testing::Values(HelpSystem::kPosix, HelpSystem::kWindows));

TEST_P(OurHelpFile, ParsesWithItsContents) {
    const std::vector<std::uint8_t> bytes = test::ReadAll(QUORVEL_DATA_DIR "/quorvel.hlp");
    ASSERT_FALSE(bytes.empty());
    const Document doc = ParseHelpDocument(ForSystem(std::string(bytes.begin(), bytes.end()), GetParam()));
    EXPECT_EQ(doc.title, "Quorvel Help");
    ASSERT_FALSE(doc.blocks.empty());
    EXPECT_EQ(doc.blocks[0], H(1, {R("Quorvel Help")}));

    std::vector<std::string> sections;
    std::size_t tables = 0, pres = 0;
    for (const Block& b : doc.blocks) {
        if (b.kind == BlockKind::kHeading && b.level == 2) sections.push_back(PlainText(b.runs));
        tables += b.kind == BlockKind::kTable;
        pres += b.kind == BlockKind::kPre;
    }
    EXPECT_EQ(sections.size(), 16u);
    EXPECT_EQ(tables, 4u);
    EXPECT_EQ(pres, 4u);

    // The contents: the items after its heading, each one link to an
    // anchor on the heading of the same words.
    const long contents = doc.AnchorBlock("contents");
    ASSERT_GE(contents, 0);
    ASSERT_EQ(PlainText(doc.blocks[static_cast<std::size_t>(contents)].runs), "Contents");
    int links = 0;
    for (std::size_t i = static_cast<std::size_t>(contents) + 1;
         i < doc.blocks.size() && doc.blocks[i].kind == BlockKind::kListItem; ++i) {
        const Block& item = doc.blocks[i];
        ASSERT_EQ(item.runs.size(), 1u) << i;
        const help::Run& link = item.runs[0];
        SCOPED_TRACE(link.link);
        ASSERT_EQ(link.link.substr(0, 1), "#");
        const long target = doc.AnchorBlock(link.link.substr(1));
        ASSERT_GE(target, 0);
        const Block& heading = doc.blocks[static_cast<std::size_t>(target)];
        EXPECT_EQ(heading.kind, BlockKind::kHeading);
        EXPECT_EQ(PlainText(heading.runs), link.text);
        ++links;
    }
    EXPECT_EQ(links, 15);

    // Every link in the file resolves; no tag was left in a text.
    for (const Block& b : doc.blocks) {
        std::vector<const help::Run*> runs;
        for (const help::Run& r : b.runs) runs.push_back(&r);
        for (const Row& row : b.rows) {
            for (const Cell& c : row.cells) {
                for (const help::Run& r : c.runs) runs.push_back(&r);
            }
        }
        for (const help::Run* r : runs) {
            EXPECT_EQ(r->text.find('<'), std::string::npos) << r->text;
            if (!r->link.empty()) {
                EXPECT_GE(doc.AnchorBlock(r->link.substr(1)), 0) << r->link;
            }
        }
    }
    const std::vector<std::string> texts = Texts(doc);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "File > New"), texts.end());
}

}  // namespace
}  // namespace quorvel::platform::help
