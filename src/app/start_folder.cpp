// SPDX-License-Identifier: MIT
#include "app/start_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "files/config_file.hpp"

namespace quorvel::app {

namespace {

namespace fs = std::filesystem;

bool HasConfigFile(const std::string& folder) {
    std::error_code error;
    return fs::is_regular_file(fs::path(folder) / kConfigFileName, error);
}

bool IsAbsolute(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty() && fs::path(*value).is_absolute();
}

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string ConfigFolder(const StartEnvironment& env) {
    if (IsAbsolute(env.xdg_config_home)) return (fs::path(*env.xdg_config_home) / "quorvel").string();
    if (IsAbsolute(env.home)) return (fs::path(*env.home) / ".config" / "quorvel").string();
    return {};
}

std::string ChooseStartFolder(const std::string& current_folder, const StartEnvironment& env) {
    if (HasConfigFile(current_folder)) return {};
    const std::string config = ConfigFolder(env);
    if (config.empty() || !HasConfigFile(config)) return {};
    return config;
}

void EnterStartFolder() {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error) return;  // no current folder to speak of: nothing is read from it either
    const std::string folder =
        ChooseStartFolder(current.string(), StartEnvironment{Variable("HOME"), Variable("XDG_CONFIG_HOME")});
    if (folder.empty()) return;
    fs::current_path(folder, error);
    if (error) std::fprintf(stderr, "quorvel: cannot change to %s: %s\n", folder.c_str(), error.message().c_str());
}

}  // namespace quorvel::app
