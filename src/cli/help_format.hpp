// SPDX-License-Identifier: MIT
// How quorvel-cli speaks about its own command line: --help folded to a
// terminal's 80 columns, and the command a mistyped word most likely meant.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// --help within 80 columns. CLI11 prints descriptions as they are given, so
// the formatter folds them: option and command descriptions to the column
// that is left of the 80, the rest to the whole width.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_description(const CLI::App* app) const override;
    std::string make_footer(const CLI::App* app) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
};

// Every line of text folded at blanks to at most width columns; the lines a
// fold makes keep their line's indent. An example command ("  quorvel-cli
// ...") is cut with a backslash and its rest indented further, so that it
// still pastes into a shell as one command.
std::string Folded(const std::string& text, std::size_t width);

// The name among names a mistyped word most likely meant: the only one it
// begins, or the nearest within two edits (fewer than the word has
// letters); "" when none is near. Letter case counts for nothing.
std::string NearestName(const std::string& word, const std::vector<std::string_view>& names);

}  // namespace quorvel::cli
