// SPDX-License-Identifier: MIT
// The configuration report: the channel plan that an image carries, as text.
#pragma once

#include <string>
#include <string_view>

#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace quorvel {

// The name part of a file name: the text after the last '/' or backslash;
// failing both, after the last colon; else the whole name.
std::string_view NamePart(std::string_view file_name);

// The 12 lines of the report for image, with the name part of
// current_file_name on its first line. LF line ends, no NUL.
std::string ConfigReportText(const EpromImage& image, std::string_view current_file_name);

// Writes the report to path the safe way (never over one of inputs). Returns
// 1 on success, 0 with the reason in *result.
int WriteConfigReport(const std::string& path, const EpromImage& image, std::string_view current_file_name,
                      IoResult* result = nullptr, const FileOps& ops = SystemFileOps(), const Inputs& inputs = {});

}  // namespace quorvel
