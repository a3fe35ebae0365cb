// SPDX-License-Identifier: MIT
// The configuration reader on any bytes: read whole and one byte per read
// call, the two must give the same paths.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/config_file.hpp"

#include "fuzz_check.hpp"

using namespace quorvel;

namespace {

// A stream of the input, handed out `chunk` bytes per read call (0: all at once).
ByteSource SourceOf(const std::uint8_t* data, std::size_t size, std::size_t chunk) {
    auto pos = std::make_shared<std::size_t>(0);
    return ByteSource{[=](std::uint8_t* buf, std::size_t len) -> std::ptrdiff_t {
        const std::size_t left = size - *pos;
        const std::size_t n = std::min({left, len, chunk ? chunk : left});
        if (n) std::memcpy(buf, data + *pos, n);
        *pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }};
}

CodePaths Read(const std::uint8_t* data, std::size_t size, std::size_t chunk) {
    CodePaths paths{"(modem before)", "(tune-up before)"};
    ConfigReader reader(SourceOf(data, size, chunk));
    ReadConfigEntries(reader, paths);
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CodePaths whole = Read(data, size, 0);
    const CodePaths bytewise = Read(data, size, 1);
    FUZZ_CHECK(whole.modem == bytewise.modem && whole.tuneup == bytewise.tuneup);
    FUZZ_CHECK(whole.modem.size() <= 255 && whole.tuneup.size() <= 255);
    return 0;
}
