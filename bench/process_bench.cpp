// SPDX-License-Identifier: MIT
// Whole-process timings for `make bench`, each against an anchor measured in
// the same run: a figure alone says little on a machine shared with other
// work, its ratio to a program that does the least of the same job says how
// far from the floor it is.
//
//   quorvel-cli --version and build   a C++ hello world (dynamic libstdc++),
//                                     a C program doing the build's file I/O,
//                                     srec_cat filling and writing 32 KB
//   quorvel-cli verify, 1,000 images  openssl dgst -sha256 over the same files
//   quorvel to its main window        a Qt 6 hello world shown and painted
//   quorvel.exe under Wine, the same  a Win32 hello world under Wine
//
// The anchors are built from bench/anchors/ with the same flags. The runs of a
// figure and of its anchor alternate (A B, B A, ...) after warm-up runs of
// both, so that a busy moment falls on both; each is the median of its runs.
//
// Usage: quorvel_process_bench BUILD_DIR EXAMPLES_DIR [QUORVEL_EXE]
// (QUORVEL_EXE: a Windows build's quorvel.exe, timed under Wine in the prefix
// WINEPREFIX names.)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    long max_rss_kb = 0;
    int status = -1;
};

struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // added to this process's environment
};

// Starts argv in cwd with extra environment entries, its standard output and
// error to /dev/null; with fd3 >= 0, that descriptor as its descriptor 3.
// Returns its pid, or -1.
pid_t Start(const Command& c, const fs::path& cwd, int fd3 = -1) {
    std::vector<char*> args;
    for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text(c.env);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a command in cwd to its end.
Run Spawn(const Command& c, const fs::path& cwd) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(c, cwd);
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.max_rss_kb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct Figure {
    double median = 0;  // seconds
    long max_rss_kb = 0;
    bool ok = false;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each command's figure from runs interleaved with the others': round r runs
// them in turn, every other round in the reverse order. A command that fails
// once has no figure.
std::vector<Figure> Interleaved(const std::vector<Command>& commands, const fs::path& cwd, int runs) {
    const std::size_t n = commands.size();
    std::vector<Figure> figures(n);
    std::vector<std::vector<double>> times(n);
    std::vector<bool> failed(n, false);
    constexpr int kWarmUp = 3;
    for (int round = 0; round < kWarmUp + runs; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = round % 2 == 0 ? k : n - 1 - k;
            if (failed[i]) continue;
            const Run r = Spawn(commands[i], cwd);
            if (r.status != 0) {
                failed[i] = true;
                continue;
            }
            if (round < kWarmUp) continue;
            times[i].push_back(r.seconds);
            figures[i].max_rss_kb = std::max(figures[i].max_rss_kb, r.max_rss_kb);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        figures[i].ok = !failed[i];
        if (figures[i].ok) figures[i].median = Median(times[i]);
    }
    return figures;
}

void PrintFigure(const std::string& what, const Figure& f, double target_seconds = 0, long target_kb = 0) {
    if (!f.ok) {
        std::printf("%-50s could not be measured (the command failed)\n", what.c_str());
        return;
    }
    std::printf("%-50s %8.2f ms", what.c_str(), f.median * 1e3);
    if (target_seconds > 0) {
        std::printf("  (target < %g ms: %s)", target_seconds * 1e3, f.median < target_seconds ? "met" : "NOT met");
    }
    if (target_kb > 0) {
        std::printf("; peak %.1f MB (target < %ld MB: %s)", static_cast<double>(f.max_rss_kb) / 1024.0,
                    target_kb / 1024, f.max_rss_kb < target_kb ? "met" : "NOT met");
    }
    std::printf("\n");
}

// ours / anchor, with the target ratio where there is one.
void PrintRatio(const std::string& what, const Figure& ours, const Figure& anchor, double target = 0) {
    if (!ours.ok || !anchor.ok) {
        std::printf("%-50s no ratio (a command failed)\n", what.c_str());
        return;
    }
    const double ratio = ours.median / anchor.median;
    std::printf("%-50s %8.2fx", what.c_str(), ratio);
    if (target > 0) std::printf("  (target at most %.1fx: %s)", target, ratio <= target ? "met" : "NOT met");
    std::printf("\n");
}

void Copy(const fs::path& from, const fs::path& to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

// A scratch directory with the examples, under base.
std::optional<fs::path> Scratch(const fs::path& base, const fs::path& examples) {
    std::string pattern = (base / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    const fs::path dir(pattern);
    for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"}) Copy(examples / name, dir / name);
    return dir;
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool Runnable(const fs::path& program) { return access(program.c_str(), X_OK) == 0; }

// A private X server on a display number it chose itself (-displayfd): never
// one another server holds. Stopped when this ends.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const fs::path& cwd) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = Start({{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, {}}, cwd, fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& Name() const { return name_; }  // empty when it did not start

private:
    pid_t pid_ = -1;
    std::string name_;
};

void Heading(const char* text) { std::printf("\n%s\n", text); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: quorvel_process_bench BUILD_DIR EXAMPLES_DIR [QUORVEL_EXE]\n");
        return 2;
    }
    const fs::path build = fs::absolute(argv[1]);
    const fs::path examples = fs::absolute(argv[2]);
    const std::string cli = (build / "quorvel-cli").string();
    const std::string hello = (build / "bench" / "quorvel_anchor_hello").string();
    const std::string build_io = (build / "bench" / "quorvel_anchor_build_io").string();
    const std::string qt_hello = (build / "bench" / "quorvel_anchor_qt_hello").string();
    const char* tmp = std::getenv("TMPDIR");
    const fs::path disk_base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
    constexpr int kRuns = 101;

    std::printf(
        "Whole processes: medians of %d runs (51 for verify, 21 for the editor, 11 under Wine), each interleaved with "
        "its anchors' runs, after 3 warm-up runs of each\n",
        kRuns);
    const Command version{{cli, "--version"}, {}};
    const Command ours_build{{cli, "build", "--plan", "plan.txt", "-o", "out.bin"}, {}};
    const Command cxx_hello{{hello}, {}};
    const Command c_io{{build_io, "QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt", "io.bin"}, {}};
    const Command srec{{"srec_cat", "-generate", "0", "0x8000", "-constant", "0xFF", "-o", "fill.bin", "-binary"}, {}};
    const bool have_srec = OnPath("srec_cat");

    std::vector<std::pair<std::string, fs::path>> places = {{"disk", disk_base}};
    if (fs::is_directory("/dev/shm")) places.emplace_back("tmpfs", "/dev/shm");
    bool first = true;
    for (const auto& [name, base] : places) {
        const auto dir = Scratch(base, examples);
        if (!dir) {
            std::printf("no scratch directory under %s\n", base.c_str());
            continue;
        }
        Heading(("quorvel-cli build, files on " + name + " (" + base.string() + "):").c_str());
        std::vector<Command> commands = {ours_build, cxx_hello, c_io, version};
        if (have_srec) commands.push_back(srec);
        const std::vector<Figure> f = Interleaved(commands, *dir, kRuns);
        PrintFigure("quorvel-cli build", f[0], name == "tmpfs" ? 0.003 : 0, 8 * 1024);
        PrintFigure("  C++ hello world", f[1]);
        PrintFigure("  C program doing the build's file I/O", f[2]);
        PrintFigure("  quorvel-cli --version (start and exit only)", f[3]);
        if (have_srec) PrintFigure("  srec_cat filling and writing 32 KB", f[4]);
        // The target is the start's: on a disk the build's two fsync calls
        // weigh in, which the C program doing the same file I/O shows.
        PrintRatio("build / C++ hello world", f[0], f[1], name == "tmpfs" ? 1.3 : 0);
        PrintRatio("build / C file I/O", f[0], f[2]);
        if (have_srec) PrintRatio("build / srec_cat", f[0], f[4]);
        if (first) PrintRatio("--version / C++ hello world", f[3], f[1]);
        first = false;
        fs::remove_all(*dir);
    }

    // verify of 1,000 images: eight different plans, 125 copies of each.
    if (const auto dir = Scratch(disk_base, examples)) {
        std::ifstream in(*dir / "plan.txt");
        std::stringstream text;
        text << in.rdbuf();
        const std::string plan = text.str();
        Command verify{{cli, "verify"}, {}};
        Command openssl{{"openssl", "dgst", "-sha256"}, {}};
        bool built = true;
        for (int p = 0; p < 8 && built; ++p) {
            // The same plan with every "28." frequency moved by p x 5 kHz.
            std::string moved = plan;
            for (std::size_t at = moved.find("28.000"); at != std::string::npos; at = moved.find("28.000", at + 1)) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "28.%03d", p * 5);
                moved.replace(at, 6, buf);
            }
            std::ofstream(*dir / "p.txt") << moved;
            const std::string image = "plan" + std::to_string(p) + ".bin";
            built = Spawn({{cli, "build", "--plan", "p.txt", "-o", image}, {}}, *dir).status == 0;
            for (int c = 0; c < 125 && built; ++c) {
                const std::string name = "img" + std::to_string(p * 125 + c) + ".bin";
                Copy(*dir / image, *dir / name);
                verify.argv.push_back(name);
                openssl.argv.push_back(name);
            }
        }
        Heading("quorvel-cli verify of 1,000 images in one invocation:");
        if (!built) {
            std::printf("verify: the images could not be built\n");
        } else {
            std::vector<Command> commands = {verify};
            const bool have_openssl = OnPath("openssl");
            if (have_openssl) commands.push_back(openssl);
            // 51 runs: each takes some 50 ms, and a busy moment of the machine
            // spans several of them; of 21 it moved the median by a tenth.
            const std::vector<Figure> f = Interleaved(commands, *dir, 51);
            PrintFigure("quorvel-cli verify", f[0], 0.1);
            if (have_openssl) {
                PrintFigure("  openssl dgst -sha256 over the same files", f[1]);
                PrintRatio("verify / openssl dgst -sha256", f[0], f[1], 1.3);
            }
        }
        fs::remove_all(*dir);
    }

    // The editor from start to its main window shown (it ends right after the first paint).
    const std::string editor = (build / "quorvel").string();
    if (Runnable(editor)) {
        const auto dir = Scratch(disk_base, examples);
        const fs::path runtime = *dir / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::vector<std::string> env = {"QUORVEL_STARTUP_PROBE=1", "XDG_RUNTIME_DIR=" + runtime.string()};
        const bool have_anchor = Runnable(qt_hello);
        auto measure = [&](const char* where, std::vector<std::string> platform) {
            std::vector<std::string> ours_env = env;
            ours_env.insert(ours_env.end(), platform.begin(), platform.end());
            platform.push_back("XDG_RUNTIME_DIR=" + runtime.string());
            std::vector<Command> commands = {{{editor}, ours_env}};
            if (have_anchor) commands.push_back({{qt_hello}, platform});
            const std::vector<Figure> f = Interleaved(commands, *dir, 21);
            PrintFigure(std::string("quorvel start to main window shown (") + where + ")", f[0], 0.3, 60 * 1024);
            if (have_anchor) {
                PrintFigure("  Qt 6 hello world shown", f[1]);
                PrintRatio("quorvel / Qt 6 hello world", f[0], f[1]);
            }
        };
        Heading("The editor:");
        measure("offscreen", {"QT_QPA_PLATFORM=offscreen"});
        if (OnPath("Xvfb")) {
            const VirtualDisplay display(*dir);
            if (display.Name().empty()) {
                std::printf("Xvfb did not start: no figure on a display\n");
            } else {
                measure("Xvfb", {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb"});
            }
        }
        fs::remove_all(*dir);
    }

    // quorvel.exe under Wine on a display of its own, against a Win32 hello world.
    const std::string win32_hello = (build / "bench" / "quorvel_anchor_win32_hello.exe").string();
    if (argc == 4) {
        Heading("The Windows editor under Wine:");
        const fs::path exe = fs::absolute(argv[3]);
        if (!Runnable(exe) && !fs::is_regular_file(exe)) {
            std::printf("%s: not there\n", exe.c_str());
        } else if (!OnPath("wine") || !OnPath("Xvfb") || !fs::is_regular_file(win32_hello)) {
            std::printf("no figure: needs wine, Xvfb and the Win32 anchor (scripts/install-deps windows)\n");
        } else if (const auto dir = Scratch(disk_base, examples)) {
            const VirtualDisplay display(*dir);
            if (display.Name().empty()) {
                std::printf("Xvfb did not start: no figure under Wine\n");
            } else {
                const std::vector<std::string> env = {"DISPLAY=" + display.Name(), "WINEDEBUG=-all"};
                std::vector<std::string> ours_env = env;
                ours_env.push_back("QUORVEL_STARTUP_PROBE=1");
                const std::vector<Figure> f =
                    Interleaved({{{"wine", exe.string()}, ours_env}, {{"wine", win32_hello}, env}}, *dir, 11);
                PrintFigure("quorvel.exe start to main window shown (Wine)", f[0]);
                PrintFigure("  Win32 hello world shown (Wine)", f[1]);
                PrintRatio("quorvel.exe / Win32 hello world", f[0], f[1]);
            }
            fs::remove_all(*dir);
        }
    }
    return 0;
}
