// SPDX-License-Identifier: MIT
// The test helpers on Windows: the same scratch folders and program runs,
// with CreateProcessW and pipes in place of fork and exec.
#include "test_support.hpp"
#include "cli_reasons.hpp"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace quorvel::test {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

std::filesystem::path PathOf(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// One argument as the C runtime's command-line parser reads it back: as it
// is where it holds no blank or quote, as a shell passes it (the runtime
// expands the wildcards of an unquoted argument only, where the program
// asks for that); else quoted, with the backslashes before a quote (and
// before the closing one) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') slashes = slashes * 2 + 1;
        line.append(slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
}

// A handle the child inherits, for one of its standard streams.
HANDLE Inheritable(HANDLE h) {
    HANDLE dup = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
        throw std::runtime_error("DuplicateHandle");
    return dup;
}


}  // namespace

TempDir::TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("quorvel-test-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path = Utf8(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder in " + Utf8(base));
}

TempDir::~TempDir() {
    std::error_code ec;
    // Clear the read-only attribute first, in case a test set it.
    for (auto& entry : std::filesystem::recursive_directory_iterator(PathOf(path), ec)) {
        ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(PathOf(path), ec);
}

WorkIn::WorkIn(const TempDir& dir, const std::string& from, const std::vector<std::string>& names) {
    old_cwd = Utf8(std::filesystem::current_path());
    for (const std::string& name : names) WriteAll(dir.Path(name), ReadAll(from + "/" + name));
    std::filesystem::current_path(PathOf(dir.path));
}

WorkIn::~WorkIn() {
    std::error_code ec;
    std::filesystem::current_path(PathOf(old_cwd), ec);
    if (ec) std::fprintf(stderr, "cannot go back to %s\n", old_cwd.c_str());
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(PathOf(path), ec));
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf(path), ec)) {
        names.push_back(Utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const Redirect& redirect, const std::string& input) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
    if (!::CreatePipe(&in_read, &in_write, &inherit, 0) || !::CreatePipe(&out_read, &out_write, &inherit, 0) ||
        !::CreatePipe(&err_read, &err_write, &inherit, 0))
        throw std::runtime_error("CreatePipe");
    // Our ends stay ours.
    for (HANDLE h : {in_write, out_read, err_read}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);

    HANDLE child_in = in_read, child_out = out_write;
    if (redirect.in == kClosed) child_in = nullptr;
    else if (redirect.in >= 0) child_in = Inheritable(reinterpret_cast<HANDLE>(::_get_osfhandle(redirect.in)));
    if (redirect.out == kClosed) child_out = nullptr;
    else if (redirect.out >= 0) child_out = Inheritable(reinterpret_cast<HANDLE>(::_get_osfhandle(redirect.out)));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = err_write;

    std::wstring line;
    AppendQuoted(line, Wide(program));
    for (const std::string& a : args) {
        line += L' ';
        AppendQuoted(line, Wide(a));
    }
    const std::wstring exe = Wide(program), dir = Wide(cwd);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          dir.empty() ? nullptr : dir.c_str(), &startup, &process);
    for (HANDLE h : {in_read, out_write, err_write}) ::CloseHandle(h);
    if (child_in && child_in != in_read) ::CloseHandle(child_in);
    if (child_out && child_out != out_write) ::CloseHandle(child_out);
    CliRun run;
    if (!started) {
        for (HANDLE h : {in_write, out_read, err_read}) ::CloseHandle(h);
        run.status = 127;
        run.err = "cannot start " + program + " (error " + std::to_string(::GetLastError()) + ")";
        return run;
    }
    ::CloseHandle(process.hThread);

    auto drain = [](HANDLE from, std::string& into) {
        char buf[65536];
        DWORD n = 0;
        while (::ReadFile(from, buf, sizeof buf, &n, nullptr) && n > 0) into.append(buf, n);
    };
    std::thread feeder([&] {
        for (std::size_t done = 0; done < input.size();) {
            DWORD n = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(input.size() - done, 65536));
            if (!::WriteFile(in_write, input.data() + done, want, &n, nullptr) || n == 0) break;
            done += n;
        }
        ::CloseHandle(in_write);
    });
    std::thread out_reader(drain, out_read, std::ref(run.out));
    std::thread err_reader(drain, err_read, std::ref(run.err));

    if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_TIMEOUT) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        run.status = kHung;
    } else {
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        run.status = static_cast<int>(code);
    }
    ::CloseHandle(process.hProcess);
    feeder.join();
    out_reader.join();
    err_reader.join();
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    return run;
}

HeldLikeALiveSave::HeldLikeALiveSave(const std::string& path) {
    const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) handle = reinterpret_cast<std::intptr_t>(h);
}

HeldLikeALiveSave::~HeldLikeALiveSave() {
    if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::string FindProgram(const std::string& name) {
    wchar_t found[MAX_PATH];
    const std::wstring wide = Wide(name);
    const DWORD n = ::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
    if (n == 0 || n >= MAX_PATH) return {};
    return Utf8(std::filesystem::path(found));
}

}  // namespace quorvel::test
