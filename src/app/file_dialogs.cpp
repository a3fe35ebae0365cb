// SPDX-License-Identifier: MIT
#include "app/file_dialogs.hpp"

#include "dialog/editor_state.hpp"
#include "files/image_file.hpp"
#include "files/report.hpp"
#include "files/terminal_text.hpp"

namespace quorvel::app {

using platform::FileChooser;
using platform::FileFilter;
using platform::Window;

namespace {

constexpr std::size_t kPathBuffer = 256;
constexpr std::size_t kReportBaseLength = 11;
constexpr char kChooserErrorText[] = "GetOpenFileName returned Error #";

std::vector<FileFilter> ImageFilters() { return {{"Binary Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}}; }

// The report filter is made from a template whose pairs are separated by
// 0xFF bytes that then become NUL bytes; a 0xFF inside the base name splits
// the list there as well.
std::vector<FileFilter> ReportFilters(const std::string& base) {
    const char sep = static_cast<char>(0xFF);
    std::string list =
        std::string("Text Files (*.TXT)") + sep + base + ".TXT" + sep + " All Files (*.*)" + sep + "*.*" + sep;
    std::vector<std::string> parts;
    std::string part;
    for (char c : list) {
        if (c == sep) {
            if (part.empty()) break;  // two NULs in a row end the list
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

FileChooser MakeChooser(Window window, std::vector<FileFilter> filters, std::string* file, const char* title,
                        unsigned flags) {
    FileChooser chooser;
    chooser.owner = window;
    chooser.filters = std::move(filters);
    chooser.filter_index = 1;
    chooser.file = file;
    chooser.max_file = kPathBuffer;
    chooser.title = title;
    chooser.flags = flags;
    chooser.default_extension = "*";
    return chooser;
}

void ShowFileError(Window window, const std::string& what, const std::string& path, const IoResult& result,
                   const char* caption) {
    platform::MessageBox(window, what + " " + path + ":\n" + result.Reason(), caption, platform::kMbIconExclamation);
}

// A file written whose save could not do everything (its folder not synced):
// the file is there, and the user is told what is missing.
void ShowFileWarning(Window window, const IoResult& result, const char* caption) {
    if (!result.warning.empty()) platform::MessageBox(window, result.warning, caption, platform::kMbIconExclamation);
}

// The files a save or a report must not replace: those the last load read,
// the configuration file as a load would find it now (the chooser may just
// have moved the current folder) and the code images it named, and for a report also
// the open image's file, which a report written over it would destroy.
Inputs KeptFiles(const EditorState& editor, bool keep_open_image) {
    Inputs kept = editor.loaded_from;
    auto keep = [&kept](const char* what, const std::string& name) {
        if (!name.empty()) kept.push_back({what, name, IdentityOf(name)});
    };
    const ConfigLocation config = LocateConfigFile(editor.config_name, editor.settings_folder, editor.file_ops);
    keep("configuration file", config.file);
    keep("modem code image", PathInFolder(config.folder, editor.code_paths.modem));
    keep("tune-up code image", PathInFolder(config.folder, editor.code_paths.tuneup));
    if (keep_open_image) keep("image file", editor.doc.current_file_name);
    return kept;
}

}  // namespace

void ShowChooserError(Window window) {
    const std::uint32_t code = platform::ChooserError();
    if (code == 0) return;  // the user cancelled
    const std::string text = kChooserErrorText + std::to_string(static_cast<long>(static_cast<std::int32_t>(code)));
    platform::MessageBox(window, text, "WARNING", platform::kMbIconHand);
}

int OpenImageFile(Window window) {
    // The chooser proposes no name; the document keeps its own until a file has been read.
    std::string chosen;
    FileChooser chooser = MakeChooser(window, ImageFilters(), &chosen, kOpenTitle, kOpenFlags);
    if (!platform::GetOpenFileName(chooser)) {
        ShowChooserError(window);
        return 0;
    }
    EditorState& editor = ActiveEditor();
    IoResult result;
    if (!ReadImageFile(chosen, editor.image, &result, editor.file_ops, editor.input_kinds)) {
        ShowFileError(window, "Could not open", chosen, result, "Open");
        return 0;
    }
    editor.doc.current_file_name = chosen;
    return 1;
}

int SaveImageTo(Window window, const std::string& path) {
    EditorState& editor = ActiveEditor();
    IoResult result;
    if (!SaveImageFile(path, editor.image, editor.doc.modified, &result, editor.file_ops, KeptFiles(editor, false))) {
        ShowFileError(window, "Could not save", path, result, "Save");
        return 0;
    }
    ShowFileWarning(window, result, "Save");
    return 1;
}

void SaveImageFileAs(Window window) {
    EditorState& editor = ActiveEditor();
    std::string file = editor.doc.current_file_name;
    FileChooser chooser = MakeChooser(window, ImageFilters(), &file, kSaveAsTitle, kSaveFlags);
    if (platform::GetSaveFileName(chooser)) {
        editor.doc.current_file_name = file;
        SaveImageTo(window, file);
    } else {
        ShowChooserError(window);
    }
    platform::InvalidateRect(window, true);
}

std::string ReportBaseName(const std::string& current_file_name) {
    // Characters, not bytes: a cut inside "ä" would name the report file with half a letter.
    std::string base(FirstCharacters(NamePart(current_file_name), kReportBaseLength));
    const auto stop = base.find('.');
    if (stop != std::string::npos) base.resize(stop);
    return base;
}

void PrintConfigToFile(Window window) {
    EditorState& editor = ActiveEditor();
    std::string file;  // a buffer of its own: the current file name is not touched
    FileChooser chooser = MakeChooser(window, ReportFilters(ReportBaseName(editor.doc.current_file_name)), &file,
                                      kReportTitle, kSaveFlags);
    if (platform::GetSaveFileName(chooser)) {
        IoResult result;
        if (!WriteConfigReport(file, editor.image, editor.doc.current_file_name, &result, editor.file_ops,
                               KeptFiles(editor, true))) {
            ShowFileError(window, "Could not write the report", file, result, "Print to File");
        } else {
            ShowFileWarning(window, result, "Print to File");
        }
    } else {
        ShowChooserError(window);
    }
    platform::InvalidateRect(window, true);
}

}  // namespace quorvel::app
