// SPDX-License-Identifier: MIT
// Where a backend that shows our help file looks for it, and what the user is
// told when it is found nowhere: alike on every system, in UTF-8 paths. Each
// backend supplies its folders and how it opens a file it found.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/help_document.hpp"

namespace quorvel::platform::help {

// The help window's title and the caption of the message below.
inline constexpr char kHelpCaption[] = "Quorvel Help";

// The folders the help file is looked for in: forced alone when it is set
// (QUORVEL_HELP_DIR, "" when not); else beside the program (the build tree),
// then the installed data folder.
std::vector<std::string> HelpFolders(const std::string& forced, const std::string& program_folder,
                                     const std::string& installed_folder);

// Whether name is absolute on system: from the root on POSIX; on Windows a
// drive's root (C:\ or C:/) or a name that starts with two separators
// (\\server\share, \\?\...).
bool IsAbsoluteName(std::string_view name, HelpSystem system);

// The places a help file named file is looked for at, in order: file itself
// when it is absolute, else file in each of folders (joined by the system's
// separator unless the folder ends with one).
std::vector<std::string> HelpFilePlaces(const std::string& file, const std::vector<std::string>& folders,
                                        HelpSystem system);

// Shows the help file from the first place where open can: open(place) shows
// it and returns "", or returns why it could not (the file layer's reason, or
// the window's), and the next place is tried. Returns "" when one was shown,
// else the message for the user that names file and every place with its
// reason, one to a line.
std::string OpenHelpFile(const std::string& file, const std::vector<std::string>& places,
                         const std::function<std::string(const std::string& place)>& open);

}  // namespace quorvel::platform::help
