// SPDX-License-Identifier: MIT
// Image files: the EpromImage byte for byte, 32,768 bytes, no header.
#pragma once

#include <string>

#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace quorvel {

// Reads the image file at path into image, opened for reading only. A shorter
// file replaces only as many bytes as it holds; a longer one gives its first
// 32,768 bytes. Returns 1 when the file was opened and read; 0 when it could
// not be opened or a read failed, with the image unchanged and the reason in
// *result.
int ReadImageFile(const std::string& path, EpromImage& image, IoResult* result = nullptr,
                  const FileOps& ops = SystemFileOps(), InputKinds kinds = InputKinds::kFilesAndPipes);

// Writes the whole image to path the safe way (WriteFileSafely; never over
// one of inputs). Returns 1 and clears modified_flag on success; 0 with the
// reason in *result and modified_flag untouched on failure.
int SaveImageFile(const std::string& path, const EpromImage& image, int& modified_flag, IoResult* result = nullptr,
                  const FileOps& ops = SystemFileOps(), const Inputs& inputs = {});

}  // namespace quorvel
