// SPDX-License-Identifier: MIT
#include <filesystem>

#include "app/settings_folder.hpp"
#include "files/file_system.hpp"

namespace quorvel::app {

namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 strings in the program; a narrow path would be taken in
// the ANSI code page here, so they go through UTF-8 explicitly.
fs::path PathOf(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
std::string TextOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Where Windows programs keep their settings; HOME, where it is set at all,
// is a POSIX layer's.
std::string SettingsFolder(const SettingsEnvironment& env) {
    if (!env.appdata.has_value() || env.appdata->empty() || !PathOf(*env.appdata).is_absolute()) return {};
    return TextOf(PathOf(*env.appdata) / "quorvel");
}

SettingsEnvironment EnvironmentNow() { return {std::nullopt, std::nullopt, EnvironmentValue("APPDATA")}; }

}  // namespace quorvel::app
