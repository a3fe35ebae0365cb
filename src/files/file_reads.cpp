// SPDX-License-Identifier: MIT
// The reads of file_io.hpp: through InputFile, within their cap.
#include <cerrno>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "files/file_io_internal.hpp"

namespace quorvel {

namespace {

constexpr std::size_t kReadChunk = 65536;

int TooMuch(IoResult& r, std::size_t cap, const char* what) {
    r.error = EFBIG;
    r.detail = CapText(cap, what);
    return 0;
}

}  // namespace

std::string CapText(std::size_t cap, const char* what) {
    return "more than " + std::to_string(cap) + " bytes, the most " + what + " may hold";
}

int ReadFilePrefix(const std::string& path, std::uint8_t* buf, std::size_t max, IoResult* result, const FileOps& ops,
                   InputKinds kinds) {
    IoResult local;
    IoResult& r = ClearedResult(result, local);
    InputFile in;
    if (!detail::OpenInputOrStandardInput(path, kinds, in, r, ops)) return 0;
    std::size_t got = 0;
    while (got < max) {
        const std::ptrdiff_t n = in.Read(buf + got, max - got, r);
        if (n < 0) {
            r.bytes = got;
            return 0;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    r.bytes = got;
    if (got == max) {
        // One byte more tells a file of exactly max bytes from a longer one.
        std::uint8_t probe;
        const std::ptrdiff_t n = in.Read(&probe, 1, r);
        if (n < 0) return 0;
        r.longer = n > 0;
    }
    return 1;
}

int ReadWholeInput(const std::string& path, std::size_t cap, const char* what, std::string& text, IoResult* result,
                   const FileOps& ops, InputKinds kinds) {
    IoResult local;
    IoResult& r = ClearedResult(result, local);
    text.clear();
    InputFile in;
    if (!detail::OpenInputOrStandardInput(path, kinds, in, r, ops)) return 0;
    // A regular file says its size: one that is too big is refused unread.
    if (r.size >= 0 && static_cast<std::uint64_t>(r.size) > cap) return TooMuch(r, cap, what);
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        const std::ptrdiff_t n = in.Read(chunk.data(), chunk.size(), r);
        if (n < 0) {
            r.bytes = text.size();
            return 0;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > cap) {
            r.bytes = text.size();
            return TooMuch(r, cap, what);
        }
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    r.bytes = text.size();
    return 1;
}

}  // namespace quorvel
