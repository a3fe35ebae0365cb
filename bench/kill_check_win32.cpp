// SPDX-License-Identifier: MIT
// The kill check's system half on Windows: CreateProcessW, TerminateProcess
// (as Task Manager's End task kills a program: nothing can catch it),
// ReadDirectoryChangesW, and the performance counter.
#ifndef UNICODE
#define UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <timeapi.h>

#include <algorithm>

#include "kill_check.hpp"

namespace quorvel::kill_check {
namespace {

// The exit code a terminated build is given, as a shell reports a SIGKILL.
constexpr DWORD kKilledCode = 137;

std::wstring Wide(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring(); }

HANDLE HandleOf(const Process& p) { return reinterpret_cast<HANDLE>(p.id); }

}  // namespace

const std::vector<Kill>& Kills() {
    static const std::vector<Kill> kills = {{"TerminateProcess", static_cast<int>(kKilledCode), false}};
    return kills;
}

// Without standard handles (the program opens NUL for them), in this
// program's console: one of its own would be a console host process per run.
Process Start(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd) {
    std::wstring line = L"\"" + exe.wstring() + L"\"";
    for (const std::string& a : args) line += L" \"" + Wide(a) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    Process p;
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &startup, &info)) {
        p.failure = "error " + std::to_string(GetLastError());
        return p;
    }
    CloseHandle(info.hThread);
    p.id = reinterpret_cast<std::intptr_t>(info.hProcess);
    return p;
}

void Send(const Process& build, const Kill& kill) { TerminateProcess(HandleOf(build), static_cast<UINT>(kill.code)); }

Ending Wait(Process& build) {
    WaitForSingleObject(HandleOf(build), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(HandleOf(build), &code);
    CloseHandle(HandleOf(build));
    build.id = -1;
    Ending e;
    if (code == kKilledCode) {
        e.killed_by = static_cast<int>(code);
        e.text = "was ended by TerminateProcess";
    } else {
        e.exited = true;
        e.status = static_cast<int>(code);
        e.text = "exited with status " + std::to_string(code);
    }
    return e;
}

const bool kWatchTellsNames = false;

// One overlapped ReadDirectoryChangesW from Arm on: only whether it has
// completed is used. Wine hands the reports on from its server, so they come
// a little after the change. Ending the read takes Wine up to some 20 ms: it is
// done at the next Arm, out of what Seen times.
struct FolderWatch::State {
    fs::path dir;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    alignas(DWORD) char buffer[16 * 1024];

    void Disarm() {
        if (handle == INVALID_HANDLE_VALUE) return;
        CancelIo(handle);
        DWORD done = 0;
        GetOverlappedResult(handle, &overlapped, &done, TRUE);
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
};

FolderWatch::FolderWatch(const fs::path& dir, const std::string&) : state_(new State) {
    state_->dir = dir;
    state_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

FolderWatch::~FolderWatch() {
    state_->Disarm();
    if (state_->event) CloseHandle(state_->event);
}

bool FolderWatch::Arm() {
    State& s = *state_;
    s.Disarm();
    if (!s.event) return false;
    s.handle = CreateFileW(s.dir.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (s.handle == INVALID_HANDLE_VALUE) return false;
    ResetEvent(s.event);
    s.overlapped = {};
    s.overlapped.hEvent = s.event;
    const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                         FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;
    if (!ReadDirectoryChangesW(s.handle, s.buffer, sizeof s.buffer, FALSE, filter, nullptr, &s.overlapped, nullptr)) {
        s.Disarm();
        return false;
    }
    return true;
}

FolderEvents FolderWatch::Seen(double wait_s) {
    FolderEvents seen;
    const DWORD wait_ms = static_cast<DWORD>(std::clamp(wait_s * 1e3, 0.0, 60e3));
    seen.touched =
        state_->handle != INVALID_HANDLE_VALUE && WaitForSingleObject(state_->event, wait_ms) == WAIT_OBJECT_0;
    return seen;
}

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

// Sleep has whole milliseconds at best: the last two are spun.
void SleepUntil(double when) {
    for (;;) {
        const double left = when - Now();
        if (left <= 0) return;
        if (left > 0.002) Sleep(static_cast<DWORD>((left - 0.002) * 1000));
    }
}

void FineTimers() { timeBeginPeriod(1); }

fs::path PathFromArgument(const std::string& arg) {
    std::wstring p = Wide(arg);
    if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
    return fs::path(p).make_preferred();
}

// Wine names every drive NTFS, whatever holds it: no name rather than a false one.
std::string FileSystemOf(const fs::path&) { return {}; }

}  // namespace quorvel::kill_check

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::u8string text = std::filesystem::path(argv[i]).u8string();
        args.emplace_back(text.begin(), text.end());
    }
    const std::u8string program = std::filesystem::path(argc > 0 ? argv[0] : L"kill_check.exe").filename().u8string();
    return quorvel::kill_check::Main(std::string(program.begin(), program.end()), args);
}
