// SPDX-License-Identifier: MIT
// quorvel-cli's text on a Windows console. Everything the commands print is
// UTF-8 (names as given, texts of the image as they are); a console shows
// bytes in its code page, which would turn "Küste" into "KÃ¼ste". Where
// standard output or error is a console, std::cout or std::cerr writes to it
// as UTF-16 with WriteConsoleW instead. A pipe or a file (and the NUL device)
// is no console: it gets the bytes unchanged, the same as on Linux.
// Here too the standard descriptors' guard and their binary mode.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>

#include "cli/cli_support.hpp"

namespace quorvel::cli {
namespace {

// The length of the longest start of bytes[0, n) that ends on a whole UTF-8
// character: a character cut by the buffer's end waits for the rest.
std::size_t WholeCharacters(const char* bytes, std::size_t n) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(n, 4); ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;  // no lead byte within reach: not UTF-8, shown as it converts
}

class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int_type overflow(int_type c) override {
        if (!Write()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Write() ? 0 : -1; }

private:
    // Converts what the buffer holds and writes it to the console; the bytes
    // of a character not yet whole stay for the next write.
    bool Write() {
        const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t whole = WholeCharacters(pbase(), held);
        bool ok = true;
        if (whole > 0) {
            // Bytes that are not UTF-8 become U+FFFD.
            const int n = ::MultiByteToWideChar(CP_UTF8, 0, pbase(), static_cast<int>(whole), nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
            ::MultiByteToWideChar(CP_UTF8, 0, pbase(), static_cast<int>(whole), wide.data(), n);
            for (std::size_t done = 0; ok && done < wide.size();) {
                DWORD written = 0;
                const DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
                ok = ::WriteConsoleW(console_, wide.data() + done, want, &written, nullptr) && written > 0;
                done += written;
            }
        }
        std::copy(pbase() + whole, pptr(), buffer_);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(held - whole));
        return ok;
    }

    HANDLE console_;
    char buffer_[4096];
};

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

void UseConsoleForText() {
    // The buffers are never freed: the streams flush them as the process
    // ends, after every static object is gone.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(out)) {
        std::cout.flush();
        std::cout.rdbuf(new ConsoleBuffer(out));
    }
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(err)) std::cerr.rdbuf(new ConsoleBuffer(err));
}

}  // namespace

bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(STDOUT_FILENO)), &mode) != 0;
}

void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) != -1) continue;
        const int opened = ::_open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
    }
}

void PrepareStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
    UseConsoleForText();
}

}  // namespace quorvel::cli
