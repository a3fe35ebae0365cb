// SPDX-License-Identifier: MIT
#include "files/image_file.hpp"

#include <algorithm>
#include <vector>

namespace quorvel {

int ReadImageFile(const std::string& path, EpromImage& image, IoResult* result, const FileOps& ops, InputKinds kinds) {
    IoResult local;
    IoResult& r = ClearedResult(result, local);
    // Read aside first: a read that fails half way must leave the image as it was.
    std::vector<std::uint8_t> buffer(kImageSize);
    if (!ReadFilePrefix(path, buffer.data(), buffer.size(), &r, ops, kinds)) return 0;
    std::copy_n(buffer.begin(), r.bytes, image.begin());
    return 1;
}

int SaveImageFile(const std::string& path, const EpromImage& image, int& modified_flag, IoResult* result,
                  const FileOps& ops, const Inputs& inputs) {
    if (!WriteFileSafely(path, image, result, ops, inputs)) return 0;
    modified_flag = 0;
    return 1;
}

}  // namespace quorvel
