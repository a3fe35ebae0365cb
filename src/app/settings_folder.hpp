// SPDX-License-Identifier: MIT
// The user's settings folder: where the editor looks for QUORVEL.ini (and the
// code images it names) when the current folder has none.
#pragma once

#include <optional>
#include <string>

namespace quorvel::app {

// The variables of the environment that name the settings folder; nullopt
// for one that is not set. Paths are UTF-8.
struct SettingsEnvironment {
    std::optional<std::string> home;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> appdata = std::nullopt;  // Windows: the roaming application data folder
};

// The settings folder. On POSIX: $XDG_CONFIG_HOME/quorvel, or
// $HOME/.config/quorvel when XDG_CONFIG_HOME is unset, empty or relative
// (those are to be ignored). On Windows: %APPDATA%\quorvel, and HOME and
// XDG_CONFIG_HOME are not looked at. Empty when the variables give no
// absolute folder.
std::string SettingsFolder(const SettingsEnvironment& env);

// The variables as the program's environment holds them now.
SettingsEnvironment EnvironmentNow();

}  // namespace quorvel::app
