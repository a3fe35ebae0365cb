// SPDX-License-Identifier: MIT
#include <stdlib.h>  // _wgetenv

#include <filesystem>

#include "app/settings_folder.hpp"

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

// The variable's value in UTF-8 (getenv would give it in the ANSI code page).
std::optional<std::string> Variable(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    if (value == nullptr) return std::nullopt;
    return TextOf(fs::path(value));
}

}  // namespace

// Where Windows programs keep their settings; HOME, where it is set at all,
// is a POSIX layer's.
std::string SettingsFolder(const SettingsEnvironment& env) {
    if (!env.appdata.has_value() || env.appdata->empty() || !PathOf(*env.appdata).is_absolute()) return {};
    return TextOf(PathOf(*env.appdata) / "quorvel");
}

SettingsEnvironment EnvironmentNow() { return {std::nullopt, std::nullopt, Variable(L"APPDATA")}; }

}  // namespace quorvel::app
