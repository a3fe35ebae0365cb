// SPDX-License-Identifier: MIT
// quorvel-cli.exe build killed as Task Manager's End task kills it
// (TerminateProcess) at random moments (`make check-kills-windows`), each
// kill after a random delay spread over the whole length of a build, its
// save included. Before every run the output holds an old image; the build
// makes a different one.
//
// What must hold, whatever the moment:
// - the output is byte for byte the old image or the new one;
// - the next normal build to the same output leaves the folder holding the
//   output and nothing else (nothing can catch TerminateProcess, so a kill
//   may leave a temporary file, which that build must remove).
// A leftover is any entry of the output folder other than the output: the
// inputs live in a folder of their own, so no temporary name is assumed.
//
// Where the file system reports changes (ReadDirectoryChangesW), each kill
// of a build that left the old image is told apart as before or during the
// save; a kill that left the new image came after the move.
//
// Usage: kill_check.exe QUORVEL_CLI_EXE EXAMPLES_DIR [--runs=N] [--dir=DIR] [--seed=N]
// (DIR the parent of the scratch folders, default the user's temporary
// folder; a path from / is taken on drive Z:, as Wine shows the Linux root).
// Exits 1 naming every run that broke a rule.
#ifndef UNICODE
#define UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

constexpr const wchar_t* kTarget = L"radio.bin";
constexpr DWORD kKilledCode = 137;
constexpr int kWarmUp = 2, kCalibrationRuns = 15;

// The same two plans as the Linux check: one frequency apart.
std::string PlanText(const char* memory3_tx) {
    std::string text =
        " File = sample.bin\n\n"
        " Memory   TX Freq   RX Freq   RC Code   Tuneup Freq\n"
        " ______   _______   _______   _______   ___________\n"
        "   0      28.000    28.000       1       28.000\n"
        "   1      28.500    28.525       5       28.500\n"
        "   2      29.000    29.000      12       29.000\n";
    text += std::string("   3      ") + memory3_tx + "    28.750      17       29.250\n";
    text +=
        "   4      29.500    29.500      23       29.500\n"
        "   5      29.750    29.125      30       29.750\n"
        "   6      30.000    30.000      34       30.000\n"
        "   7      28.125    29.875      35       29.100\n";
    return text;
}

// A Linux path, as make passes them, is reached on drive Z:.
fs::path WindowsPath(const wchar_t* arg) {
    std::wstring p = arg;
    if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
    return fs::path(p).make_preferred();
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename() != kTarget) found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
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
void WaitUntil(double when) {
    for (;;) {
        const double left = when - Now();
        if (left <= 0) return;
        if (left > 0.002) Sleep(static_cast<DWORD>((left - 0.002) * 1000));
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Whether anything changed in the output folder from Arm to Changed.
class FolderWatch {
public:
    explicit FolderWatch(fs::path dir) : dir_(std::move(dir)) { event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~FolderWatch() {
        Disarm();
        CloseHandle(event_);
    }
    bool Arm() {
        Disarm();
        handle_ = CreateFileW(dir_.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return false;
        ResetEvent(event_);
        overlapped_ = {};
        overlapped_.hEvent = event_;
        const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                             FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;
        return ReadDirectoryChangesW(handle_, buffer_, sizeof buffer_, FALSE, filter, nullptr, &overlapped_, nullptr);
    }
    // Waits up to wait_ms for a report (Wine hands them on from its server).
    bool Changed(DWORD wait_ms) { return WaitForSingleObject(event_, wait_ms) == WAIT_OBJECT_0; }
    void Disarm() {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        CancelIo(handle_);
        DWORD done = 0;
        GetOverlappedResult(handle_, &overlapped_, &done, TRUE);
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    fs::path dir_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE event_ = nullptr;
    OVERLAPPED overlapped_{};
    alignas(DWORD) char buffer_[16 * 1024];
};

struct Process {
    HANDLE handle = nullptr;
    bool ok() const { return handle != nullptr; }
};

// Starts the program in cwd with no standard handles (it opens NUL for them), in
// this program's console: one of its own would be a console host process per run.
Process Start(const fs::path& exe, const std::vector<std::wstring>& args, const fs::path& cwd) {
    std::wstring line = L"\"" + exe.wstring() + L"\"";
    for (const std::wstring& a : args) line += L" \"" + a + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &startup, &info))
        return {};
    CloseHandle(info.hThread);
    return {info.hProcess};
}

DWORD WaitFor(Process& p) {
    WaitForSingleObject(p.handle, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(p.handle, &code);
    CloseHandle(p.handle);
    p.handle = nullptr;
    return code;
}

struct Tally {
    int runs = 0;
    int before_save = 0, during_save_old = 0, old_unsorted = 0, killed_new = 0, after_exit = 0;
    int old_count = 0, new_count = 0;
    int leftovers = 0, cleared_by_next = 0;
    int violations = 0, last_violation = 0;
};

class Check {
public:
    Check(fs::path cli, const fs::path& root)
        : cli_(std::move(cli)), in_(root / "in"), out_(root / "out"), watch_(out_) {}

    bool Prepare(const fs::path& examples) {
        std::error_code ec;
        fs::create_directories(in_, ec);
        fs::create_directories(out_, ec);
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin"}) {
            fs::copy_file(examples / name, in_ / name, fs::copy_options::overwrite_existing, ec);
            if (ec) return Fail("cannot copy " + (examples / name).string() + ": " + ec.message());
        }
        {
            std::ofstream(in_ / "old.txt") << PlanText("29.250");
            std::ofstream(in_ / "new.txt") << PlanText("29.300");
        }
        for (const wchar_t* plan : {L"old", L"new"}) {
            Process p = Start(
                cli_, {L"build", L"--plan", std::wstring(plan) + L".txt", L"-o", std::wstring(plan) + L".bin"}, in_);
            if (!p.ok()) return Fail("cannot start " + cli_.string());
            const DWORD code = WaitFor(p);
            if (code != 0) return Fail("building an image exited with " + std::to_string(code));
        }
        old_ = ReadAll(in_ / "old.bin");
        new_ = ReadAll(in_ / "new.bin");
        if (old_.size() != 32768 || new_.size() != 32768 || old_ == new_)
            return Fail("the old and new images are not two different 32,768-byte images");
        return true;
    }

    // The length of a whole build, and whether every one of them is seen
    // changing the folder, and how soon after its end: only then does the
    // watch tell kills apart, waiting a few times that long.
    bool Calibrate() {
        std::vector<double> whole;
        int seen = 0;
        for (int i = 0; i < kWarmUp + kCalibrationRuns; ++i) {
            WriteAll(target(), old_);
            const bool armed = watch_.Arm();
            const double start = Now();
            Process p = Start(cli_, BuildArgs(), in_);
            if (!p.ok()) return Fail("cannot start " + cli_.string());
            const DWORD code = WaitFor(p);
            const double end = Now();
            if (code != 0) return Fail("a build without a kill exited with " + std::to_string(code));
            if (!armed || !watch_.Changed(1000)) continue;
            if (i < kWarmUp) continue;
            ++seen;
            whole.push_back(end - start);
            report_s_ = std::max(report_s_, Now() - end);
        }
        watch_.Disarm();
        watch_works_ = seen == kCalibrationRuns;
        if (whole.empty()) {
            // Timed again without the watch.
            for (int i = 0; i < kCalibrationRuns; ++i) {
                const double start = Now();
                Process p = Start(cli_, BuildArgs(), in_);
                if (!p.ok() || WaitFor(p) != 0) return Fail("a build without a kill failed");
                whole.push_back(Now() - start);
            }
        }
        run_s_ = Median(whole);
        return true;
    }

    void Run(Tally& t, int run, double aim_s) {
        ++t.runs;
        WriteAll(target(), old_);
        const bool armed = watch_works_ && watch_.Arm();
        const double start = Now();
        Process p = Start(cli_, BuildArgs(), in_);
        if (!p.ok()) {
            Violation(t, run, aim_s, "quorvel-cli.exe could not be started: error " + std::to_string(GetLastError()));
            return;
        }
        WaitUntil(start + aim_s);
        const double delay_s = Now() - start;
        TerminateProcess(p.handle, kKilledCode);
        const DWORD code = WaitFor(p);
        const bool ended = code == 0;
        if (!ended && code != kKilledCode) Violation(t, run, delay_s, "the build exited with " + std::to_string(code));

        const Bytes now = ReadAll(target());
        const bool is_old = now == old_, is_new = now == new_;
        t.old_count += is_old;
        t.new_count += is_new;
        if (!is_old && !is_new)
            Violation(t, run, delay_s,
                      "the output is neither the old nor the new image (" + std::to_string(now.size()) + " bytes)");
        if (ended) {
            ++t.after_exit;
        } else if (is_new) {
            ++t.killed_new;
        } else if (!armed) {
            ++t.old_unsorted;
        } else {
            const DWORD wait_ms = static_cast<DWORD>(std::max(20.0, 3e3 * report_s_));
            (watch_.Changed(wait_ms) ? t.during_save_old : t.before_save)++;
        }
        watch_.Disarm();

        const std::vector<std::string> left = Leftovers(out_);
        if (!left.empty()) ++t.leftovers;
        Process next = Start(cli_, BuildArgs(), in_);
        const DWORD next_code = next.ok() ? WaitFor(next) : 1;
        if (next_code != 0)
            Violation(t, run, delay_s, "the next normal build exited with " + std::to_string(next_code));
        if (ReadAll(target()) != new_) Violation(t, run, delay_s, "the next normal build did not write the new image");
        const std::vector<std::string> after = Leftovers(out_);
        if (!after.empty()) {
            Violation(t, run, delay_s,
                      "after the next normal build the folder still holds " + Joined(after) + " beside the output" +
                          (left.empty() ? "" : " (the kill left " + Joined(left) + ")"));
            std::error_code ec;
            for (const std::string& n : after) fs::remove_all(out_ / n, ec);
        } else if (!left.empty()) {
            ++t.cleared_by_next;
        }
    }

    double run_s() const { return run_s_; }
    double report_s() const { return report_s_; }
    bool watch_works() const { return watch_works_; }
    const fs::path& out() const { return out_; }

private:
    std::vector<std::wstring> BuildArgs() const { return {L"build", L"--plan", L"new.txt", L"-o", target().wstring()}; }
    fs::path target() const { return out_ / kTarget; }
    bool Fail(const std::string& why) {
        std::fprintf(stderr, "kill check: %s\n", why.c_str());
        return false;
    }
    void Violation(Tally& t, int run, double delay_s, const std::string& what) {
        if (t.last_violation != run) ++t.violations;
        t.last_violation = run;
        std::printf("VIOLATION run %d (TerminateProcess after %.1f ms): %s\n", run, delay_s * 1e3, what.c_str());
    }

    fs::path cli_, in_, out_;
    FolderWatch watch_;
    Bytes old_, new_;
    double run_s_ = 0;
    double report_s_ = 0;  // the longest a change took to be reported after a build's end
    bool watch_works_ = false;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<const wchar_t*> positional;
    int runs = 1000;
    unsigned seed = std::random_device{}();
    fs::path parent = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a.rfind(L"--runs=", 0) == 0)
            runs = _wtoi(a.c_str() + 7);
        else if (a.rfind(L"--dir=", 0) == 0)
            parent = WindowsPath(a.c_str() + 6);
        else if (a.rfind(L"--seed=", 0) == 0)
            seed = static_cast<unsigned>(std::wcstoul(a.c_str() + 7, nullptr, 10));
        else
            positional.push_back(argv[i]);
    }
    if (positional.size() != 2 || runs <= 0) {
        std::fprintf(stderr, "usage: kill_check.exe QUORVEL_CLI_EXE EXAMPLES_DIR [--runs=N] [--dir=DIR] [--seed=N]\n");
        return 2;
    }
    // The timer at its finest, for delays of a few milliseconds.
    timeBeginPeriod(1);

    const fs::path root = parent / ("quorvel-kill-check-" + std::to_string(GetCurrentProcessId()));
    struct Remover {
        fs::path dir;
        ~Remover() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } remover{root};

    Check check(WindowsPath(positional[0]), root);
    if (!check.Prepare(WindowsPath(positional[1]))) return 2;
    if (!check.Calibrate()) return 2;
    const double window = check.run_s() * 1.1;
    std::printf(
        "quorvel-cli.exe build killed by TerminateProcess in %s, seed %u.\n"
        "A build takes %.1f ms (median of %d); each kill comes after a random delay from 0 to %.1f ms.\n",
        check.out().string().c_str(), seed, check.run_s() * 1e3, kCalibrationRuns, window * 1e3);
    if (check.watch_works())
        std::printf("The folder's changes were reported at most %.1f ms after a build's end.\n",
                    check.report_s() * 1e3);
    else
        std::printf("The folder's changes are not reported here: kills that left the old image are not sorted.\n");

    Tally t;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> delay(0.0, window);
    const double began = Now();
    for (int i = 0; i < runs; ++i) check.Run(t, i + 1, delay(rng));
    const double took = Now() - began;

    std::printf(
        "\n%d kills: %d came after the build had ended; of the builds killed, %d left the old image (%d before the "
        "save touched the folder, %d during the save, %d not sorted) and %d the new one (killed after the move).\n",
        t.runs, t.after_exit, t.before_save + t.during_save_old + t.old_unsorted, t.before_save, t.during_save_old,
        t.old_unsorted, t.killed_new);
    std::printf("Output old %d, new %d. A file beside the output after %d kills; the next build cleared %d of them.\n",
                t.old_count, t.new_count, t.leftovers, t.cleared_by_next);
    std::printf("%d runs (each a kill and a normal build) in %.1f s: %.0f ms a run.\n", t.runs, took,
                took / t.runs * 1e3);
    if (t.violations > 0) {
        std::printf("FAILED: %d runs broke a rule\n", t.violations);
        return 1;
    }
    std::printf("passed: no violations\n");
    return 0;
}
