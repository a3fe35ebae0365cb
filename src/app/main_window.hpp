// SPDX-License-Identifier: MIT
// Program start and the main window.
#pragma once

#include <cstdint>
#include <functional>

#include "dialog/editor_state.hpp"
#include "platform/platform.hpp"

namespace quorvel::app {

inline constexpr char kWindowClassName[] = "QUORVEL";
inline constexpr char kWindowTitle[] = "VORNAX 56KB RF Modem EPROM Editor";
inline constexpr char kAboutCaption[] = "About Quorvel";
inline constexpr char kHelpFile[] = "quorvel.hlp";

// Registers the window class, creates and shows the main window, resets the
// memory channels and runs the message loop; returns the exit code.
int RunProgram(EditorState& app);

std::intptr_t MAINWNDPROC(platform::Window window, platform::Msg msg, std::uintptr_t wparam, std::intptr_t lparam);

void GrayDocumentItems(platform::Window window);
void EnableDocumentItems(platform::Window window);
void ResetMemoryChannels(ChannelPlan& plan);

// Runs the program (run), so that an exception that escapes it ends the
// program with exit status 1 and one line on standard error, not an abort:
// "quorvel: out of memory" for std::bad_alloc, else "quorvel: " and its text.
int ReportingUncaught(const std::function<int()>& run);

}  // namespace quorvel::app
