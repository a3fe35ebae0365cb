// SPDX-License-Identifier: MIT
// The reads of file_io.hpp: through InputFile, within their cap.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "files/file_io.hpp"
#include "files/file_io_internal.hpp"

namespace quorvel {

namespace {

// The first room a read of a whole input makes when the input has no size.
constexpr std::size_t kReadRoomFirst = 4096;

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
    if (got == max && r.size != static_cast<std::int64_t>(max)) {
        // One byte more tells a file of exactly max bytes from a longer one.
        // A regular file of max bytes says so itself: one read is enough.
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
    // Read straight into the text. A regular file's size says how much room
    // it needs (one byte more, so that the read that finds its end has room
    // to find more); other inputs, and a file that grows, get room by doubling.
    // Room never goes past cap + 1 bytes, the byte that tells too much.
    const std::size_t most = cap < SIZE_MAX ? cap + 1 : cap;
    const std::size_t hint = r.size >= 0 ? static_cast<std::size_t>(r.size) + 1 : 0;
    std::size_t got = 0;
    text.resize(std::min(most, std::max(hint, kReadRoomFirst)));
    for (;;) {
        if (got == text.size()) text.resize(std::min(most, 2 * text.size()));
        const std::ptrdiff_t n = in.Read(text.data() + got, text.size() - got, r);
        if (n <= 0 || got + static_cast<std::size_t>(n) > cap) {
            text.resize(got);
            r.bytes = got;
            if (n < 0) return 0;
            return n == 0 ? 1 : TooMuch(r, cap, what);
        }
        got += static_cast<std::size_t>(n);
    }
}

}  // namespace quorvel
