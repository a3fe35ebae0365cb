// SPDX-License-Identifier: MIT
// Where a failure that the user must know of is told.
#pragma once

#include <functional>
#include <string_view>

namespace quorvel {

// Where a failure the user must know of goes: the editor shows a message box
// (after a beep), the command-line tool prints to standard error. reason is the
// system's error text where there is one, else empty; what names the file
// that failed ("configuration file", "modem code image", "tune-up code image").
struct AlertSink {
    std::function<void(std::string_view caption, std::string_view text, std::string_view reason, std::string_view what)>
        show;
};
inline void ShowAlert(const AlertSink& sink, std::string_view caption, std::string_view text,
                      std::string_view reason = {}, std::string_view what = {}) {
    if (sink.show) sink.show(caption, text, reason, what);
}

}  // namespace quorvel
