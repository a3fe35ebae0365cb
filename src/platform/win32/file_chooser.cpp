// SPDX-License-Identifier: MIT
// The open and save choosers: COMDLG32's GetOpenFileNameW and GetSaveFileNameW.
#include <algorithm>
#include <vector>

#include "platform/win32/win32_backend.hpp"

namespace quorvel::platform {
namespace win32_backend {
namespace {

std::uint32_t g_chooser_error = 0;

bool HasWildcard(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

std::wstring CurrentFolder() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring folder(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, folder.data());
    folder.resize(got < n ? got : 0);
    return folder;
}

// "description\0pattern\0...\0\0".
std::wstring FilterList(const std::vector<FileFilter>& filters) {
    std::wstring list;
    for (const FileFilter& f : filters) {
        list += FromDisplayText(f.description);
        list.push_back(L'\0');
        list += FromUtf8(f.pattern);
        list.push_back(L'\0');
    }
    list.push_back(L'\0');
    return list;
}

bool RunChooser(FileChooser& chooser, bool save) {
    g_chooser_error = 0;
    if (chooser.file == nullptr || chooser.max_file == 0) {
        g_chooser_error = CDERR_INITIALIZATION;
        return false;
    }
    // The proposed name: the caller's, else a first pattern that is a plain
    // name (the report chooser proposes its file that way).
    std::string proposed = *chooser.file;
    if (proposed.empty() && !chooser.filters.empty() && !chooser.filters.front().pattern.empty() &&
        !HasWildcard(chooser.filters.front().pattern)) {
        proposed = chooser.filters.front().pattern;
    }
    std::vector<wchar_t> buffer(chooser.max_file, L'\0');
    const std::wstring initial = FromUtf8(proposed);
    if (initial.size() < buffer.size()) std::copy(initial.begin(), initial.end(), buffer.begin());

    const std::wstring filters = FilterList(chooser.filters);
    const std::wstring title = FromDisplayText(chooser.title);
    // A default extension with a wildcard ("*") is none, as in the Qt
    // backend: a name typed without one is saved as typed. Windows would
    // otherwise add the current filter's extension (".bin").
    const std::wstring extension =
        HasWildcard(chooser.default_extension) ? std::wstring() : FromUtf8(chooser.default_extension);
    // The chooser opens in the current folder, as the Qt one does; without
    // it Windows opens the folder it remembers from an earlier pick, even
    // one of an earlier run. A proposed name with a folder opens there.
    const std::wstring current = CurrentFolder();

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Hwnd(chooser.owner);
    ofn.lpstrFilter = chooser.filters.empty() ? nullptr : filters.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(chooser.filter_index);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = chooser.flags | OFN_EXPLORER;
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ofn.lpstrInitialDir = current.empty() ? nullptr : current.c_str();

    const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!ok) {
        g_chooser_error = CommDlgExtendedError();
        return false;
    }
    const std::wstring chosen(buffer.data());
    const std::string path = ToUtf8(chosen);
    if (path.size() + 1 > chooser.max_file) {  // fits as UTF-16, not as UTF-8
        g_chooser_error = kChooserBufferTooSmall;
        return false;
    }
    *chooser.file = path;
    // The current directory follows the chooser.
    if (ofn.nFileOffset > 0 && ofn.nFileOffset <= chosen.size()) {
        const std::wstring folder = chosen.substr(0, ofn.nFileOffset);
        SetCurrentDirectoryW(folder.c_str());
    }
    return true;
}

}  // namespace
}  // namespace win32_backend

bool GetOpenFileName(FileChooser& chooser) { return win32_backend::RunChooser(chooser, false); }
bool GetSaveFileName(FileChooser& chooser) { return win32_backend::RunChooser(chooser, true); }
std::uint32_t ChooserError() { return win32_backend::g_chooser_error; }

}  // namespace quorvel::platform
