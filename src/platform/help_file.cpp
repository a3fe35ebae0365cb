// SPDX-License-Identifier: MIT
#include "platform/help_file.hpp"

namespace quorvel::platform::help {
namespace {

bool IsSeparator(char c, HelpSystem system) { return c == '/' || (system == HelpSystem::kWindows && c == '\\'); }

}  // namespace

std::vector<std::string> HelpFolders(const std::string& forced, const std::string& program_folder,
                                     const std::string& installed_folder) {
    if (!forced.empty()) return {forced};
    return {program_folder, installed_folder};
}

bool IsAbsoluteName(std::string_view name, HelpSystem system) {
    if (system == HelpSystem::kPosix) return !name.empty() && name[0] == '/';
    if (name.size() >= 2 && IsSeparator(name[0], system) && IsSeparator(name[1], system)) return true;
    return name.size() >= 3 && name[1] == ':' && IsSeparator(name[2], system);
}

std::vector<std::string> HelpFilePlaces(const std::string& file, const std::vector<std::string>& folders,
                                        HelpSystem system) {
    if (IsAbsoluteName(file, system)) return {file};
    const char separator = system == HelpSystem::kWindows ? '\\' : '/';
    std::vector<std::string> places;
    for (const std::string& folder : folders) {
        const bool ends_with_separator = !folder.empty() && IsSeparator(folder.back(), system);
        places.push_back(folder + (ends_with_separator ? "" : std::string(1, separator)) + file);
    }
    return places;
}

std::string OpenHelpFile(const std::string& file, const std::vector<std::string>& places,
                         const std::function<std::string(const std::string& place)>& open) {
    std::string tried;
    for (const std::string& place : places) {
        const std::string reason = open(place);
        if (reason.empty()) return {};
        tried += "\n" + place + ": " + reason;
    }
    return "The help file " + file + " could not be opened.\n\nLooked for it here:" + tried;
}

}  // namespace quorvel::platform::help
