// SPDX-License-Identifier: MIT
// quorvel-cli build killed at random moments (`make check-kills`): SIGTERM,
// SIGINT and SIGKILL, 1,000 runs each by default, each sent after a random
// delay spread over the whole length of a build, its save included. Before
// every run the output holds an old image; the build makes a different one.
//
// What must hold, whatever the moment:
// - the output is byte for byte the old image or the new one;
// - after SIGTERM or SIGINT the output folder holds the output and nothing
//   else (the program cleans up after itself when it is asked to stop);
// - after SIGKILL, which nothing can catch, the next normal build to the same
//   output leaves the folder holding the output and nothing else.
// A leftover is any entry of the output folder other than the output: the
// inputs live in a folder of their own, so no temporary name is assumed.
//
// inotify on the output folder tells, for each run, whether the kill came
// before the save touched the folder, during the save (before or after the
// rename), or after the program had already ended.
//
// Usage: quorvel_kill_check QUORVEL_CLI EXAMPLES_DIR [--runs=N] [--dir=DIR] [--seed=N]
// (N runs per signal; DIR the parent of the scratch folders, default $TMPDIR
// else /tmp). Exits 1 naming every run that broke a rule.
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<char>;

constexpr const char* kTarget = "radio.bin";
constexpr int kWarmUp = 3, kCalibrationRuns = 28;

// Two plans in the report's layout that differ in one frequency, so that the
// old and new images differ.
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

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every entry of dir other than the target.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != kTarget) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string FileSystemOf(const fs::path& dir) {
    struct statfs s {};
    if (::statfs(dir.c_str(), &s) != 0) return "unknown";
    switch (static_cast<unsigned long>(s.f_type)) {
        case EXT4_SUPER_MAGIC: return "ext4";
        case TMPFS_MAGIC: return "tmpfs";
        case XFS_SUPER_MAGIC: return "xfs";
        case BTRFS_SUPER_MAGIC: return "btrfs";
        case OVERLAYFS_SUPER_MAGIC: return "overlayfs";
        default: return "file system type " + std::to_string(s.f_type);
    }
}

// What the output folder saw during one run.
struct FolderEvents {
    bool touched = false;   // any event at all: the save had begun
    bool replaced = false;  // something was renamed onto the target
    bool named = false;     // an entry other than the target was created or renamed in
};

// Watches the output folder. The queue is emptied before each run, so that
// what is read after it is the run's alone.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& dir) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), IN_ALL_EVENTS) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void Drain() { (void)Read(); }
    // The events queued now.
    FolderEvents Read() {
        FolderEvents seen;
        alignas(inotify_event) char buf[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const bool on_target = e->len > 0 && std::strcmp(e->name, kTarget) == 0;
                seen.touched = true;
                if ((e->mask & IN_MOVED_TO) && on_target) seen.replaced = true;
                if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0 && !on_target) seen.named = true;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return seen;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Starts quorvel-cli in cwd with its output to /dev/null. The signals under
// test start at their default action whatever this program inherited (a
// shell's background job ignores SIGINT, and the program keeps an ignored
// signal ignored).
pid_t Start(const std::vector<std::string>& argv, const fs::path& cwd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

std::string StatusText(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("died of ") + ::sigabbrev_np(WTERMSIG(status));
    return "status " + std::to_string(status);
}

void SleepUntil(Clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Tally {
    Tally(const char* signal_name, int number) : name(signal_name), signal(number) {}
    const char* name;
    int signal;
    int runs = 0;
    int before_save = 0;      // killed before the output folder saw anything
    int during_save_old = 0;  // killed during the save, before the rename
    int during_save_new = 0;  // killed during the save, after the rename
    int after_exit = 0;       // the build had ended before the kill
    int old_count = 0, new_count = 0;
    int named = 0;                    // a temporary entry had been named in the folder
    int leftovers = 0;                // runs after which the folder held more than the output
    int cleared_by_next = 0;          // of those (SIGKILL), cleared by the next normal build
    int violations = 0;               // runs that broke a rule
    int last_violation = 0;           // the run counted last
    std::vector<double> save_delays;  // of the kills that landed during the save
};

class Check {
public:
    Check(fs::path cli, fs::path root) : cli_(std::move(cli)), in_(root / "in"), out_(root / "out") {}

    bool Prepare(const fs::path& examples) {
        fs::create_directory(in_);
        fs::create_directory(out_);
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin"}) {
            std::error_code ec;
            fs::copy_file(examples / name, in_ / name, ec);
            if (ec) return Fail("cannot copy " + (examples / name).string() + ": " + ec.message());
        }
        {
            std::ofstream(in_ / "old.txt") << PlanText("29.250");
            std::ofstream(in_ / "new.txt") << PlanText("29.300");
        }
        // Built into the input folder, so that the output folder only ever sees the runs.
        for (const char* plan : {"old", "new"}) {
            const int status = Wait(Start(
                {cli_.string(), "build", "--plan", std::string(plan) + ".txt", "-o", std::string(plan) + ".bin"}, in_));
            if (status != 0) return Fail(std::string("building the ") + plan + " image " + StatusText(status));
        }
        old_ = ReadAll(in_ / "old.bin");
        new_ = ReadAll(in_ / "new.bin");
        if (old_.size() != 32768 || new_.size() != 32768 || old_ == new_)
            return Fail("the old and new images are not two different 32,768-byte images");
        watch_ = std::make_unique<FolderWatch>(out_);
        if (!watch_->ok()) return Fail(std::string("cannot watch the output folder: ") + std::strerror(errno));
        return true;
    }

    // The length of a whole build here, timed as the runs below start and
    // wait for it.
    bool Calibrate() {
        std::vector<double> whole;
        for (int i = 0; i < kWarmUp + kCalibrationRuns; ++i) {
            WriteAll(target(), old_);
            const auto start = Clock::now();
            const int status = Wait(Start(BuildArgs(), in_));
            if (status != 0) return Fail("a build without a kill " + StatusText(status));
            if (i >= kWarmUp) whole.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        run_s_ = Median(whole);
        return true;
    }

    // One run: the new build started on an output holding the old image,
    // the signal sent after aim_s. What is reported is the delay the kill
    // really had: on a busy machine this program may wake late.
    void Run(Tally& t, int run, double aim_s) {
        ++t.runs;
        WriteAll(target(), old_);
        watch_->Drain();
        const auto start = Clock::now();
        const pid_t pid = Start(BuildArgs(), in_);
        if (pid < 0) {
            Violation(t, run, aim_s, "quorvel-cli could not be started");
            return;
        }
        SleepUntil(start + std::chrono::nanoseconds(static_cast<long long>(aim_s * 1e9)));
        const double delay_s = std::chrono::duration<double>(Clock::now() - start).count();
        ::kill(pid, t.signal);
        const int status = Wait(pid);
        const FolderEvents seen = watch_->Read();

        const bool ended = WIFEXITED(status);
        if (ended && WEXITSTATUS(status) != 0) {
            Violation(t, run, delay_s, "the build " + StatusText(status));
        } else if (!ended && !(WIFSIGNALED(status) && WTERMSIG(status) == t.signal)) {
            Violation(t, run, delay_s, "the build " + StatusText(status));
        }
        const Bytes now = ReadAll(target());
        const bool is_old = now == old_, is_new = now == new_;
        t.old_count += is_old;
        t.new_count += is_new;
        if (!is_old && !is_new)
            Violation(t, run, delay_s,
                      "the output is neither the old nor the new image (" + std::to_string(now.size()) + " bytes)");
        if (ended) {
            ++t.after_exit;
        } else if (!seen.touched) {
            ++t.before_save;
        } else {
            (is_new ? t.during_save_new : t.during_save_old)++;
            t.save_delays.push_back(delay_s);
        }
        t.named += seen.named;

        std::vector<std::string> left = Leftovers(out_);
        if (!left.empty()) ++t.leftovers;
        if (t.signal != SIGKILL) {
            if (!left.empty()) {
                Violation(t, run, delay_s, "the folder holds " + Joined(left) + " beside the output");
                Clear(left);
            }
            return;
        }
        // A kill nothing can catch: the next save must clear what it left.
        const int next = Wait(Start(BuildArgs(), in_));
        if (next != 0) Violation(t, run, delay_s, "the next normal build " + StatusText(next));
        if (ReadAll(target()) != new_) Violation(t, run, delay_s, "the next normal build did not write the new image");
        const std::vector<std::string> after = Leftovers(out_);
        if (!after.empty()) {
            Violation(t, run, delay_s,
                      "after the next normal build the folder still holds " + Joined(after) + " beside the output" +
                          (left.empty() ? "" : " (the kill left " + Joined(left) + ")"));
            Clear(after);
        } else if (!left.empty()) {
            ++t.cleared_by_next;
        }
    }

    double run_s() const { return run_s_; }
    const fs::path& out() const { return out_; }

private:
    std::vector<std::string> BuildArgs() const {
        return {cli_.string(), "build", "--plan", "new.txt", "-o", target().string()};
    }
    fs::path target() const { return out_ / kTarget; }
    bool Fail(const std::string& why) {
        std::fprintf(stderr, "kill check: %s\n", why.c_str());
        return false;
    }
    // Each violation named with its run, as it happens.
    void Violation(Tally& t, int run, double delay_s, const std::string& what) {
        if (t.last_violation != run) ++t.violations;
        t.last_violation = run;
        std::printf("VIOLATION run %d (%s after %.0f us): %s\n", run, t.name, delay_s * 1e6, what.c_str());
    }
    void Clear(const std::vector<std::string>& names) {
        std::error_code ec;
        for (const std::string& n : names) fs::remove_all(out_ / n, ec);
    }

    fs::path cli_, in_, out_;
    Bytes old_, new_;
    std::unique_ptr<FolderWatch> watch_;
    double run_s_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    int runs = 1000;
    unsigned seed = std::random_device{}();
    const char* tmp = std::getenv("TMPDIR");
    fs::path parent = tmp && *tmp ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0)
            runs = std::atoi(a.c_str() + 7);
        else if (a.rfind("--dir=", 0) == 0)
            parent = a.substr(6);
        else if (a.rfind("--seed=", 0) == 0)
            seed = static_cast<unsigned>(std::strtoul(a.c_str() + 7, nullptr, 10));
        else
            positional.push_back(a);
    }
    if (positional.size() != 2 || runs <= 0) {
        std::fprintf(stderr, "usage: quorvel_kill_check QUORVEL_CLI EXAMPLES_DIR [--runs=N] [--dir=DIR] [--seed=N]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each violation shows as it happens, also in a CI log
    // The kills land where they are aimed, not up to 50 us later.
    ::prctl(PR_SET_TIMERSLACK, 1UL);

    std::string pattern = (parent / "quorvel-kill-check-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "kill check: cannot make a folder in %s: %s\n", parent.c_str(), std::strerror(errno));
        return 2;
    }
    const fs::path root = pattern;
    struct Remover {
        fs::path dir;
        ~Remover() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } remover{root};

    Check check(fs::absolute(positional[0]), root);
    if (!check.Prepare(fs::absolute(positional[1]))) return 2;
    if (!check.Calibrate()) return 2;
    // A little beyond the median, so that the end of slower builds is hit too.
    const double window = check.run_s() * 1.1;
    std::printf(
        "quorvel-cli build killed in %s (%s), seed %u.\n"
        "A build takes %.2f ms (median of %d); each kill is sent after a random delay from 0 to %.2f ms.\n",
        check.out().c_str(), FileSystemOf(check.out()).c_str(), seed, check.run_s() * 1e3, kCalibrationRuns,
        window * 1e3);

    Tally tallies[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGKILL", SIGKILL}};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> delay(0.0, window);
    const auto began = Clock::now();
    // Interleaved, so that a busy moment of the machine falls on every signal alike.
    for (int i = 0; i < runs * 3; ++i) check.Run(tallies[i % 3], i + 1, delay(rng));
    const double took = std::chrono::duration<double>(Clock::now() - began).count();

    std::printf("\n%-8s %5s %7s %16s %6s %7s %7s %6s %9s %8s %10s\n", "signal", "runs", "before", "during save",
                "after", "OUT", "OUT", "named", "leftover", "cleared", "violations");
    std::printf("%-8s %5s %7s %16s %6s %7s %7s %6s %9s %8s %10s\n", "", "", "save", "old / new", "exit", "old", "new",
                "temp", "after run", "by next", "");
    int violations = 0;
    for (const Tally& t : tallies) {
        char during[32];
        std::snprintf(during, sizeof during, "%d / %d", t.during_save_old, t.during_save_new);
        std::printf("%-8s %5d %7d %16s %6d %7d %7d %6d %9d %8s %10d\n", t.name, t.runs, t.before_save, during,
                    t.after_exit, t.old_count, t.new_count, t.named, t.leftovers,
                    t.signal == SIGKILL ? std::to_string(t.cleared_by_next).c_str() : "-", t.violations);
        violations += t.violations;
    }
    for (const Tally& t : tallies) {
        if (t.save_delays.empty()) continue;
        const auto [lo, hi] = std::minmax_element(t.save_delays.begin(), t.save_delays.end());
        std::printf("%s: the %zu kills during the save came %.2f to %.2f ms after the start (median %.2f ms)\n", t.name,
                    t.save_delays.size(), *lo * 1e3, *hi * 1e3, Median(t.save_delays) * 1e3);
    }
    std::printf(
        "\n'before save': killed before the output folder saw any event; 'during save': killed after it did,\n"
        "while the output was still old or already new; 'after exit': the build had ended. 'named temp': a new\n"
        "entry other than the output had been created in the folder. %d runs in %.1f s.\n",
        runs * 3, took);
    if (violations > 0) {
        std::printf("FAILED: %d runs broke a rule\n", violations);
        return 1;
    }
    std::printf("passed: no violations\n");
    return 0;
}
