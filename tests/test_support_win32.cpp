// SPDX-License-Identifier: MIT
// The test helpers on Windows: the same scratch folders and program runs,
// with CreateProcessW and pipes in place of fork and exec.
#include "test_support.hpp"
#include "cli_reasons.hpp"
#include "flows/fed_fifo.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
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

// Wide text in UTF-8, as it is (Utf8 turns a path's \ into /).
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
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
    // Clear the read-only attribute first, in case a test set it. A folder
    // that cannot be walked ends the walk, never the program.
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(PathOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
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
    // Past MAX_PATH only the \\?\ form of an absolute name reaches a folder.
    std::wstring pattern = Wide(path);
    std::replace(pattern.begin(), pattern.end(), L'/', L'\\');
    if (pattern.size() >= 2 && pattern[1] == L':') pattern = L"\\\\?\\" + pattern;
    pattern += L"\\*";
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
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
    if (redirect.in == kClosed)
        child_in = nullptr;
    else if (redirect.in >= 0)
        child_in = Inheritable(reinterpret_cast<HANDLE>(::_get_osfhandle(redirect.in)));
    if (redirect.out == kClosed)
        child_out = nullptr;
    else if (redirect.out >= 0)
        child_out = Inheritable(reinterpret_cast<HANDLE>(::_get_osfhandle(redirect.out)));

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
    const HANDLE h =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// ---- what Windows has not: the tests that need it are POSIX-only --------------

bool IsRoot() { return false; }

int InChild(int (*)(void*), void*, int, std::uint32_t, std::uint32_t) {
    throw std::runtime_error("no child process of a function on Windows (no fork)");
}

ChildText TextFromChild(const std::function<std::string()>&, int, std::uint32_t, std::uint32_t) {
    throw std::runtime_error("no child process of a function on Windows (no fork)");
}

const int kHangUpSignal = -1;

std::string SignalName(int sig) { return "signal " + std::to_string(sig); }

struct SignalledPipe::State {};
SignalledPipe::SignalledPipe() = default;
SignalledPipe::~SignalledPipe() = default;
void SignalledPipe::Finish() {}
bool SignalledPipe::signalled() const { return false; }
bool SignalledPipe::wrote() const { return false; }

SmallMount::SmallMount(const std::string& where, const char*) : path(where), error(ENOSYS) {}
SmallMount::~SmallMount() = default;
int SmallMount::RemountReadOnly() { return ENOSYS; }

FedFifo::FedFifo(const std::string& path, const std::vector<std::uint8_t>&, std::chrono::milliseconds) : path_(path) {
    throw std::runtime_error("no FIFO in a folder on Windows: " + path);
}
FedFifo::~FedFifo() = default;
long FedFifo::Waiting() { return -1; }

// ---- processes, the environment, descriptors, consoles ------------------------

Killable::Killable(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    std::wstring line;
    AppendQuoted(line, Wide(program));
    for (const std::string& a : args) {
        line += L' ';
        AppendQuoted(line, Wide(a));
    }
    const std::wstring exe = Wide(program), dir = Wide(cwd);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // none: it opens NUL for them
    PROCESS_INFORMATION process{};
    // Under Wine a start fails now and then when the machine is busy: a
    // second and a third try, before that is a failure.
    for (int attempt = 0;; ++attempt) {
        std::wstring command = line;
        if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                             &process))
            break;
        start_error = static_cast<int>(::GetLastError());
        if (attempt == 2) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    start_error = 0;
    thread_ = reinterpret_cast<std::intptr_t>(process.hThread);
    process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
}

Killable::~Killable() {
    if (process_ == -1) return;
    Kill();
    ::CloseHandle(reinterpret_cast<HANDLE>(process_));
}

void Killable::Kill() {
    if (thread_ == -1) return;  // killed already
    const HANDLE h = reinterpret_cast<HANDLE>(process_);
    ::TerminateProcess(h, 137);
    ::WaitForSingleObject(h, INFINITE);
    ::CloseHandle(reinterpret_cast<HANDLE>(thread_));
    thread_ = -1;
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    if (const wchar_t* old = ::_wgetenv(Wide(name).c_str())) {
        had_ = true;
        old_ = Narrow(old);
    }
    ::_wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}

ScopedEnv::~ScopedEnv() {
    // An empty value removes the variable.
    ::_wputenv_s(Wide(name_).c_str(), had_ ? Wide(old_).c_str() : L"");
}

Descriptor::~Descriptor() {
    if (fd >= 0) ::_close(fd);
}

Descriptor Descriptor::ToRead(const std::string& path) {
    return Descriptor(::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY));
}

Descriptor Descriptor::ToWrite(const std::string& path) {
    return Descriptor(::_wopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY));
}

Descriptor Descriptor::PipeHolding(const std::string& text) {
    int ends[2] = {-1, -1};
    if (::_pipe(ends, static_cast<unsigned>(text.size() + 4096), _O_BINARY) != 0) return {};
    const bool written =
        ::_write(ends[1], text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    ::_close(ends[1]);
    if (!written) {
        ::_close(ends[0]);
        return {};
    }
    return Descriptor(ends[0]);
}

Descriptor Descriptor::FullOutput() {
    int ends[2] = {-1, -1};
    if (::_pipe(ends, 4096, _O_BINARY) != 0) return {};
    ::_close(ends[0]);
    return Descriptor(ends[1]);
}

Descriptor Descriptor::ReadErrorAfter(const std::string&) { return {}; }

namespace {

// The console of this process: made once, for every Terminal of the run.
// Freeing it can end the program (Wine sends the close event to it all the
// same), so it stays until the program ends.
bool OwnConsole() {
    static const bool made = [] {
        // AllocConsole points the standard handles at the new console: the
        // test's own output stays where it went.
        const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE), out = ::GetStdHandle(STD_OUTPUT_HANDLE),
                     err = ::GetStdHandle(STD_ERROR_HANDLE);
        ::FreeConsole();
        const bool ok = ::AllocConsole();
        ::SetStdHandle(STD_INPUT_HANDLE, in);
        ::SetStdHandle(STD_OUTPUT_HANDLE, out);
        ::SetStdHandle(STD_ERROR_HANDLE, err);
        return ok;
    }();
    return made;
}

}  // namespace

struct Terminal::State {
    HANDLE screen = INVALID_HANDLE_VALUE;
};

Terminal::Terminal() : state_(std::make_unique<State>()) {
    if (!OwnConsole()) return;
    state_->screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (state_->screen == INVALID_HANDLE_VALUE || !::GetConsoleMode(state_->screen, &mode)) return;
    fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(state_->screen), _O_WRONLY | _O_BINARY);
}

Terminal::~Terminal() {
    if (fd >= 0)
        ::_close(fd);  // closes screen too
    else if (state_->screen != INVALID_HANDLE_VALUE)
        ::CloseHandle(state_->screen);
}

std::vector<std::string> Terminal::Rows() const {
    std::vector<std::string> rows;
    if (fd < 0) return rows;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(state_->screen, &info);
    std::vector<wchar_t> cells(static_cast<std::size_t>(info.dwSize.X));
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        ::ReadConsoleOutputCharacterW(state_->screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, y},
                                      &got);
        std::wstring row(cells.data(), got);
        row.erase(row.find_last_not_of(L' ') + 1);
        rows.push_back(Narrow(row));
    }
    return rows;
}

HeldOpen::HeldOpen(const std::string& path) {
    const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) handle = reinterpret_cast<std::intptr_t>(h);
}

HeldOpen::~HeldOpen() {
    if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace quorvel::test
