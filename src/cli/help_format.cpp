// SPDX-License-Identifier: MIT
#include "cli/help_format.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace quorvel::cli {
namespace {

// Changing either constant changes the room for descriptions, which is their difference: 80 - 30 =
// 50 columns.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpColumn = 30;  // where option and command descriptions begin

// The columns a UTF-8 text takes on a terminal: one a character.
std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the six bytes of
    // "Küste" give 5 columns.
    for (const unsigned char c : text) columns += (c & 0xC0) != 0x80;
    return columns;
}

// One line folded as Folded folds each.
void FoldLine(std::string_view line, std::size_t width, std::string& out) {
    const std::size_t indent = line.find_first_not_of(' ');
    // A line that fits, or that holds nothing but blanks, is copied as it is, with its inner runs
    // of blanks. Only a line that is really folded has such runs reduced to one blank, because the
    // loop below skips empty words.
    if (Columns(line) <= width || indent == std::string_view::npos) {
        out += line;
        return;
    }
    const std::string_view words = line.substr(indent);
    const bool command = words.rfind("quorvel-cli ", 0) == 0;
    const std::string lead(indent, ' ');
    const std::string rest_lead = command ? lead + "    " : lead;
    // At width 80 a command's words may fill 78 columns, which leaves two for the blank and the
    // backslash.
    const std::size_t room = command ? width - 2 : width;  // a command's cut ends in " \"
    std::string current = lead;
    bool empty = true;  // current holds no word yet
    for (std::size_t at = 0; at < words.size();) {
        std::size_t end = words.find(' ', at);
        if (end == std::string_view::npos) end = words.size();
        const std::string_view word = words.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        // The 1 is the blank before the word. A word longer than the room is never split: it
        // starts a line of its own and sticks out, because empty prevents a fold before the first
        // word of a line.
        if (!empty && Columns(current) + 1 + Columns(word) > room) {
            out += current + (command ? " \\\n" : "\n");
            current = rest_lead;
            empty = true;
        }
        if (!empty) current += ' ';
        current += word;
        empty = false;
    }
    // The last piece gets neither a newline nor a backslash; Folded adds the newlines between
    // lines.
    out += current;
}

// Edits (a letter added, dropped, changed, or two side by side swapped)
// from a to b; letter case counts for nothing.
std::size_t EditDistance(std::string a, std::string b) {
    for (std::string* text : {&a, &b}) {
        // std::tolower is undefined for negative values, so a char above 0x7F must go through
        // unsigned char first.
        for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // d[i][j] is the distance between the first i letters of a and the first j of b. The first
    // column and row are plain drops and additions, and the answer ends up in the last cell.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped count as one edit where the line above would count two:
            // "shwo" is 1 away from "show". The guard on i and j keeps the indexes two back within
            // the strings.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string Folded(const std::string& text, std::size_t width) {
    std::string out;
    // Each line is folded by itself, so newlines already in the text stay. After a trailing
    // newline the last round handles an empty line and adds nothing, so the text still ends in
    // exactly that newline.
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        FoldLine(std::string_view(text).substr(start, end - start), width, out);
        if (end == text.size()) return out;
        out += '\n';
        start = end + 1;
    }
}

// Must be the same column that the description widths below are reckoned from, or folded
// descriptions would no longer end at column 80.
HelpFormatter::HelpFormatter() { column_width(kHelpColumn); }

std::string HelpFormatter::make_description(const CLI::App* app) const {
    return Folded(CLI::Formatter::make_description(app), kHelpWidth);
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    return Folded(CLI::Formatter::make_footer(app), kHelpWidth);
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
    return Folded(CLI::Formatter::make_option_desc(option), kHelpWidth - kHelpColumn);
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    std::stringstream out;
    // The description is folded before it is laid out beside the name, to the 50 columns that
    // remain right of the name column.
    CLI::detail::format_help(out, sub->get_display_name(true), Folded(sub->get_description(), kHelpWidth - kHelpColumn),
                             get_column_width());
    return out.str();
}

std::string NearestName(const std::string& word, const std::vector<std::string_view>& names) {
    std::string begun;
    int begins = 0;
    for (const std::string_view name : names) {
        // A single letter is too little to count as a beginning.
        if (word.size() >= 2 && name.rfind(word, 0) == 0) {
            begun = name;
            ++begins;
        }
    }
    // Two or more names with the same beginning decide nothing, and the edit distance below
    // chooses instead.
    if (begins == 1) return begun;
    std::string nearest;
    // Only a distance below best is taken, so 3 admits at most two edits. For a short word its
    // length is the limit: two letters allow one edit, and an empty word matches nothing. On a tie
    // the earlier name stays.
    std::size_t best = std::min<std::size_t>(3, word.size());
    for (const std::string_view name : names) {
        const std::size_t distance = EditDistance(word, std::string(name));
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace quorvel::cli
