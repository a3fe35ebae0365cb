// SPDX-License-Identifier: MIT
// The folder the editor works in: the one it was started in, or the user's
// configuration folder when it was started from the desktop menu.
#pragma once

#include <optional>
#include <string>

namespace quorvel::app {

// The variables of the environment that decide the start folder; nullopt
// for one that is not set. Paths are UTF-8.
struct StartEnvironment {
    std::optional<std::string> home;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> appdata = std::nullopt;  // Windows: the roaming application data folder
};

// The configuration folder. On POSIX: $XDG_CONFIG_HOME/quorvel, or
// $HOME/.config/quorvel when XDG_CONFIG_HOME is unset, empty or relative
// (those are to be ignored). On Windows: %APPDATA%\quorvel, and HOME and
// XDG_CONFIG_HOME are not looked at. Empty when the variables give no
// absolute folder.
std::string ConfigFolder(const StartEnvironment& env);

// The folder to change to at start: the configuration folder when the current
// folder has no QUORVEL.ini and that folder has one; otherwise empty (stay).
std::string ChooseStartFolder(const std::string& current_folder, const StartEnvironment& env);

// Reads the environment, and changes the current folder if ChooseStartFolder
// says so. A folder that cannot be entered is told on standard error.
void EnterStartFolder();

}  // namespace quorvel::app
