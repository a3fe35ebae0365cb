// SPDX-License-Identifier: MIT
// The file choosers of Open, Save As and Print to File, and what follows them.
#pragma once

#include <string>

#include "platform/platform.hpp"

namespace quorvel::app {

inline constexpr char kOpenTitle[] = "OPENFILENAME";
inline constexpr char kSaveAsTitle[] = "Save EPROM binary File As";
inline constexpr char kReportTitle[] = "Print Configuration to Text File";
inline constexpr unsigned kOpenFlags =
    platform::kOfnFileMustExist | platform::kOfnPathMustExist | platform::kOfnHideReadOnly;       // 0x1804
inline constexpr unsigned kSaveFlags = platform::kOfnPathMustExist | platform::kOfnHideReadOnly;  // 0x0804

// Runs the Open chooser and reads the chosen file into the image. Returns 1
// when it was read, with the current file name set to it; 0 when the user
// cancelled, the chooser failed (its error box shown) or the file could not be
// read (a message naming it shown); the document is then as it was.
int OpenImageFile(platform::Window window);

// Runs the Save As chooser and saves the image under the chosen name.
void SaveImageFileAs(platform::Window window);

// Saves the image to path; a failure is shown with the path and the reason.
int SaveImageTo(platform::Window window, const std::string& path);

// Runs the report chooser, proposing the image's name with ".TXT", and writes
// the report of the image's text areas there.
void PrintConfigToFile(platform::Window window);

// After a chooser returned false: nothing for a cancel, else the error box.
void ShowChooserError(platform::Window window);

// The report's proposed base name: at most 11 characters of the name part,
// cut before the first full stop.
std::string ReportBaseName(const std::string& current_file_name);

}  // namespace quorvel::app
