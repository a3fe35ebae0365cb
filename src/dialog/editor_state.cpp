// SPDX-License-Identifier: MIT
#include "dialog/editor_state.hpp"

namespace quorvel {
namespace {
EditorState* g_active = nullptr;
}  // namespace

EditorState& ActiveEditor() {
    static EditorState fallback;  // so a procedure never follows a null pointer
    return g_active ? *g_active : fallback;
}

void SetActiveEditor(EditorState* editor) { g_active = editor; }

}  // namespace quorvel
