// SPDX-License-Identifier: MIT
// The ids of a dialog's Ok and Cancel buttons. They belong to the resources,
// which place the buttons; the platform layer takes its kIdOk and kIdCancel
// from here, so that Enter presses Ok and Escape presses Cancel.
#pragma once

namespace quorvel::resources {

inline constexpr int kOkButton = 1;
inline constexpr int kCancelButton = 2;

}  // namespace quorvel::resources
