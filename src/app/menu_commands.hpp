// SPDX-License-Identifier: MIT
// The File menu's commands, each one flow from start to end.
#pragma once

#include <cstdint>

#include "platform/platform.hpp"

namespace quorvel::app {

inline constexpr char kQuitQuestion[] = "Do you want to quit without saving your data?";
inline constexpr char kDiscardQuestion[] = "The image has changes that are not saved. Do you want to discard them?";
inline constexpr char kProcInstanceError[] = "Could not create dialog box instance";
inline constexpr char kDialogCreateError[] = "Could Not Create Dialog Box";

// New, Open, Save, Save As, Exit and Print to File.
void HandleFileCommand(platform::Window window, int id);

// The close box, Alt+F4 or the window manager: asks as Exit does.
std::intptr_t OnCloseBox(platform::Window window);

}  // namespace quorvel::app
