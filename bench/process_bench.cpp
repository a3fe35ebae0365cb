// SPDX-License-Identifier: MIT
// Whole-process timings for `make bench`: quorvel-cli build against srec_cat
// filling and writing a 32 KB binary, verify of 1,000 images in one
// invocation, and the editor from start to its main window shown. Each figure
// is the median of many runs after a few warm-up runs, printed with its target.
//
// Usage: quorvel_process_bench BUILD_DIR EXAMPLES_DIR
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
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    long max_rss_kb = 0;
    int status = -1;
};

// Starts argv in cwd with extra environment entries, its standard error (and,
// with quiet_stdout, its standard output) to /dev/null. Returns its pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env,
            bool quiet_stdout = true) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text(env);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet_stdout) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs argv in cwd to its end; its output goes to /dev/null.
Run Spawn(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env = {}) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(argv, cwd, env);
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

Figure Measure(const std::vector<std::string>& argv, const fs::path& cwd, int runs,
               const std::vector<std::string>& env = {}) {
    Figure f;
    for (int i = 0; i < 3; ++i) {
        if (Spawn(argv, cwd, env).status != 0) return f;  // warm-up; a failing command has no figure
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Run r = Spawn(argv, cwd, env);
        if (r.status != 0) return f;
        times.push_back(r.seconds);
        f.max_rss_kb = std::max(f.max_rss_kb, r.max_rss_kb);
    }
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.ok = true;
    return f;
}

void Print(const char* what, const Figure& f, double target_seconds, long target_kb = 0) {
    if (!f.ok) {
        std::printf("%-52s  could not be measured (the command failed)\n", what);
        return;
    }
    std::printf("%-52s %9.2f ms", what, f.median * 1e3);
    if (target_seconds > 0) {
        std::printf("  (target < %g ms: %s)", target_seconds * 1e3, f.median < target_seconds ? "met" : "NOT met");
    }
    if (target_kb > 0) {
        std::printf("; peak %.1f MB (target < %ld MB: %s)", static_cast<double>(f.max_rss_kb) / 1024.0,
                    target_kb / 1024, f.max_rss_kb < target_kb ? "met" : "NOT met");
    }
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvel_process_bench BUILD_DIR EXAMPLES_DIR\n");
        return 2;
    }
    const fs::path build = fs::absolute(argv[1]);
    const fs::path examples = fs::absolute(argv[2]);
    const std::string cli = (build / "quorvel-cli").string();
    const char* tmp = std::getenv("TMPDIR");
    const fs::path disk_base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
    constexpr int kRuns = 41;

    std::printf("Whole processes, medians of %d runs after 3 warm-up runs:\n", kRuns);
    const std::vector<std::string> build_args = {cli, "build", "--plan", "plan.txt", "-o", "out.bin"};
    const std::vector<std::string> srec_args = {"srec_cat", "-generate", "0",        "0x8000", "-constant",
                                                "0xFF",     "-o",        "fill.bin", "-binary"};
    // What starting the program alone costs here: the floor of every figure below.
    if (const auto dir = Scratch(disk_base, examples)) {
        Print("quorvel-cli --version (start and exit only)", Measure({cli, "--version"}, *dir, kRuns), 0);
        fs::remove_all(*dir);
    }
    std::vector<std::pair<std::string, fs::path>> places = {{"disk", disk_base}};
    if (fs::is_directory("/dev/shm")) places.emplace_back("tmpfs", "/dev/shm");
    for (const auto& [name, base] : places) {
        const auto dir = Scratch(base, examples);
        if (!dir) {
            std::printf("no scratch directory under %s\n", base.c_str());
            continue;
        }
        const Figure ours = Measure(build_args, *dir, kRuns);
        Print(("quorvel-cli build (" + name + ", " + base.string() + ")").c_str(), ours, 0.003, 8 * 1024);
        if (OnPath("srec_cat")) {
            const Figure theirs = Measure(srec_args, *dir, kRuns);
            Print(("srec_cat fill and write of 32 KB (" + name + ")").c_str(), theirs, 0);
            if (ours.ok && theirs.ok) {
                std::printf("%-52s %9.2f    (quorvel-cli build / srec_cat)\n", "  ratio", ours.median / theirs.median);
            }
        }
        fs::remove_all(*dir);
    }

    // verify of 1,000 images: eight different plans, 125 copies of each.
    if (const auto dir = Scratch(disk_base, examples)) {
        std::ifstream in(*dir / "plan.txt");
        std::stringstream text;
        text << in.rdbuf();
        const std::string plan = text.str();
        std::vector<std::string> verify_args = {cli, "verify"};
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
            built = Spawn({cli, "build", "--plan", "p.txt", "-o", image}, *dir).status == 0;
            for (int c = 0; c < 125 && built; ++c) {
                const std::string name = "img" + std::to_string(p * 125 + c) + ".bin";
                Copy(*dir / image, *dir / name);
                verify_args.push_back(name);
            }
        }
        if (built) {
            Print("quorvel-cli verify of 1,000 images, one invocation", Measure(verify_args, *dir, 11), 0.1);
        } else {
            std::printf("verify: the images could not be built\n");
        }
        fs::remove_all(*dir);
    }

    // The editor from start to its main window shown (it ends right after the first paint).
    const std::string editor = (build / "quorvel").string();
    if (access(editor.c_str(), X_OK) == 0) {
        const auto dir = Scratch(disk_base, examples);
        const fs::path runtime = *dir / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::vector<std::string> env = {"QUORVEL_STARTUP_PROBE=1", "XDG_RUNTIME_DIR=" + runtime.string()};
        std::vector<std::string> offscreen = env;
        offscreen.push_back("QT_QPA_PLATFORM=offscreen");
        Print("quorvel start to main window shown (offscreen)", Measure({editor}, *dir, 21, offscreen), 0.3, 60 * 1024);
        if (OnPath("Xvfb")) {
            // A private X server for the measurement.
            const std::string display = ":" + std::to_string(90 + getpid() % 100);
            const pid_t xvfb =
                Start({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, *dir, {}, false);
            if (xvfb > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                std::vector<std::string> x11 = env;
                x11.push_back("DISPLAY=" + display);
                x11.push_back("QT_QPA_PLATFORM=xcb");
                Print("quorvel start to main window shown (Xvfb)", Measure({editor}, *dir, 21, x11), 0.3, 60 * 1024);
                kill(xvfb, SIGTERM);
                waitpid(xvfb, nullptr, 0);
            }
        }
        fs::remove_all(*dir);
    }
    return 0;
}
