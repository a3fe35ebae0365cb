// SPDX-License-Identifier: MIT
// The editor's state for the whole run: the image block, the channel plan,
// the document state and the code image paths. One instance per run; the
// window and dialog procedures reach it through ActiveEditor().
#pragma once

#include <string>

#include "files/config_file.hpp"
#include "image/layout.hpp"

namespace quorvel {

inline constexpr char kNewFileName[] = "NONAME.BIN";

struct DocumentState {
    std::string current_file_name;  // at most 255 characters
    int modified = 0;
    int update_fpga = 0;
};

struct EditorState {
    EpromImage image{};  // the image block: zero bytes at start, alive for the whole run
    ChannelPlan plan{};
    DocumentState doc;
    CodePaths code_paths;
    std::string config_name = kConfigFileName;
    // Where a load looks for config_name when the current folder has none;
    // empty: the current folder alone.
    std::string settings_folder;
    FileOps file_ops = SystemFileOps();  // the file calls; tests put failing ones in
    // Only regular files: a pipe named in a chooser or in the configuration
    // file would keep the window's thread waiting for its writer.
    InputKinds input_kinds = InputKinds::kFilesOnly;
    // The configuration file and code images the last load read, by identity:
    // a save keeps them, whatever the current directory is now.
    Inputs loaded_from;
};

// The state the procedures work on; set by the program at start (and by tests).
EditorState& ActiveEditor();
void SetActiveEditor(EditorState* editor);

}  // namespace quorvel
