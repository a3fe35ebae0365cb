// SPDX-License-Identifier: MIT
// The Frequency Selection dialog: the editor of the channel plan. It shows the
// texts of the image's two text areas and reads its fields back into the plan.
#pragma once

#include <cstdint>

#include "platform/platform.hpp"

namespace quorvel {

// How the dialog ended (the value given to EndDialog): the fields were read
// back (Ok with the check passed or off, or the Close box), or Cancel.
inline constexpr int kDialogCancelled = 0;
inline constexpr int kDialogReadBack = 1;

inline constexpr char kMarkText[] = "???????";
inline constexpr int kMarkX = 4;
inline constexpr int kMarkY = 4;
inline constexpr std::size_t kFieldReadLength = 30;  // characters read from an edit field
inline constexpr std::size_t kCopyLength = 14;       // characters "Copy From RX" takes

// The dialog procedure; param of kInitDialog is 1 for New, 0 for Open.
int FSETDLGPROC(platform::Window dialog, platform::Msg msg, std::uintptr_t wparam, std::intptr_t lparam);

int FillFields(platform::Window dialog);
int ReadBackFields(platform::Window dialog);
void CopyRxColumn(platform::Window dialog);
// 0 when every value passed or "Range Check" is off; 1 when at least one field
// failed, each failed field then marked. The plan is left as it was found.
int RangeCheck(platform::Window dialog);
void MarkField(platform::Window dialog, int id);

}  // namespace quorvel
