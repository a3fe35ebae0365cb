// SPDX-License-Identifier: MIT
// Our help file as a document to lay out: the small HTML subset it is
// written in (headings, paragraphs, lists, preformatted text, tables, bold,
// italic, code, anchors and in-document links), parsed into blocks of styled
// runs. Needs no toolkit, so any backend can draw it.
//
// The parser takes any bytes: tags it does not know are dropped with their
// text kept, script and style content is dropped, unclosed tags and stray
// '<' or '&' are text, and whatever is not valid UTF-8 reads as Latin-1 (a
// C1 control as U+FFFD). Every text in the model is valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform::help {

// A piece of text in one style. In a paragraph, heading or list item, runs
// of white space are one space and "\n" is a forced line break (<br>); in
// preformatted text every character stands as written.
struct Run {
    std::string text;  // UTF-8
    bool bold = false;
    bool italic = false;
    bool code = false;  // fixed pitch
    std::string link;   // the href of the link the run is in, "" for none
    bool operator==(const Run&) const = default;
};

struct Cell {
    bool header = false;  // <th>
    std::vector<Run> runs;
    bool operator==(const Cell&) const = default;
};

struct Row {
    std::vector<Cell> cells;
    bool operator==(const Row&) const = default;
};

enum class BlockKind { kHeading, kParagraph, kListItem, kPre, kTable };

struct Block {
    BlockKind kind = BlockKind::kParagraph;
    int level = 0;          // kHeading: 1..6
    int depth = 0;          // how many lists the block is in (0: none)
    int number = 0;         // kListItem: its number in an ordered list, 0 for a bullet
    bool border = false;    // kTable: cells are framed
    std::vector<Run> runs;  // all but kTable
    std::vector<Row> rows;  // kTable
    bool operator==(const Block&) const = default;
};

// Where <a name="..."> or an id="..." stands: the block it is in, or the
// next block when it stands between blocks (blocks.size() at the end).
struct Anchor {
    std::string name;
    std::size_t block = 0;
    bool operator==(const Anchor&) const = default;
};

struct Document {
    std::string title;
    std::vector<Block> blocks;
    std::vector<Anchor> anchors;  // in document order; a name may repeat, the first counts

    // The block an anchor named name stands at, or -1 when there is none.
    long AnchorBlock(std::string_view name) const;
};

Document ParseHelpDocument(std::string_view html);

// The systems a help file can speak to apart.
enum class HelpSystem { kPosix, kWindows };

// The help as a reader on one system needs it. Text between <!--posix--> and
// <!--/posix--> is for POSIX systems alone, text between <!--windows--> and
// <!--/windows--> for Windows alone: the other system's parts go (to the end
// of the file when one is not closed), the markers of this one's too. A
// browser shows both, marked by nothing.
std::string ForSystem(std::string_view html, HelpSystem system);

// Every character of a document's text, for searching it or checking it.
std::string PlainText(const std::vector<Run>& runs);

}  // namespace quorvel::platform::help
