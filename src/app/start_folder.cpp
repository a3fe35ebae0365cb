// SPDX-License-Identifier: MIT
#include "app/start_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#ifdef _WIN32
#include <stdlib.h>  // _wgetenv
#endif

#include "files/config_file.hpp"

namespace quorvel::app {

namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 strings here as everywhere in the program; on Windows a
// narrow path would be taken in the ANSI code page, so they go through UTF-8
// explicitly there.
#ifdef _WIN32
fs::path PathOf(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
std::string TextOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
#else
fs::path PathOf(const std::string& text) { return fs::path(text); }
std::string TextOf(const fs::path& path) { return path.string(); }
#endif

bool HasConfigFile(const std::string& folder) {
    std::error_code error;
    return fs::is_regular_file(PathOf(folder) / kConfigFileName, error);
}

bool IsAbsolute(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty() && PathOf(*value).is_absolute();
}

#ifdef _WIN32
// The variable's value in UTF-8 (getenv would give it in the ANSI code page).
std::optional<std::string> Variable(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    if (value == nullptr) return std::nullopt;
    return TextOf(fs::path(value));
}
#else
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}
#endif

}  // namespace

std::string ConfigFolder(const StartEnvironment& env) {
#ifdef _WIN32
    // Where Windows programs keep their settings; HOME, where it is set at
    // all, is a POSIX layer's.
    if (IsAbsolute(env.appdata)) return TextOf(PathOf(*env.appdata) / "quorvel");
#else
    if (IsAbsolute(env.xdg_config_home)) return (fs::path(*env.xdg_config_home) / "quorvel").string();
    if (IsAbsolute(env.home)) return (fs::path(*env.home) / ".config" / "quorvel").string();
#endif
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
#ifdef _WIN32
    const StartEnvironment env{std::nullopt, std::nullopt, Variable(L"APPDATA")};
#else
    const StartEnvironment env{Variable("HOME"), Variable("XDG_CONFIG_HOME"), std::nullopt};
#endif
    const std::string folder = ChooseStartFolder(TextOf(current), env);
    if (folder.empty()) return;
    fs::current_path(PathOf(folder), error);
    if (error) std::fprintf(stderr, "quorvel: cannot change to %s: %s\n", folder.c_str(), error.message().c_str());
}

}  // namespace quorvel::app
