// SPDX-License-Identifier: MIT
#include "app/settings_folder.hpp"
#include "files/file_system.hpp"

namespace quorvel::app {

namespace {

bool IsAbsolute(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty() && value->front() == '/';
}

}  // namespace

std::string SettingsFolder(const SettingsEnvironment& env) {
    if (IsAbsolute(env.xdg_config_home)) return PathInFolder(*env.xdg_config_home, "quorvel");
    if (IsAbsolute(env.home)) return PathInFolder(*env.home, ".config/quorvel");
    return {};
}

SettingsEnvironment EnvironmentNow() {
    return {EnvironmentValue("HOME"), EnvironmentValue("XDG_CONFIG_HOME"), std::nullopt};
}

}  // namespace quorvel::app
