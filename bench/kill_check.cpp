// SPDX-License-Identifier: MIT
// quorvel-cli build killed at random moments: on Linux by SIGTERM, SIGINT and
// SIGKILL (`make check-kills`), on Windows as Task Manager's End task kills it,
// by TerminateProcess (`make check-kills-windows`, under Wine). Each kill of
// this system runs 1,000 times by default, interleaved, each sent after a
// random delay spread over the whole length of a build, its save included.
// Before every run the output holds an old image; the build makes a different
// one.
//
// What must hold, whatever the moment:
// - the output is byte for byte the old image or the new one;
// - after a kill the program is told of (SIGTERM, SIGINT) the output folder
//   holds the output and nothing else: the program cleans up after itself;
// - after one nothing can catch (SIGKILL, TerminateProcess), the next normal
//   build to the same output leaves the folder holding the output and
//   nothing else.
// A leftover is any entry of the output folder other than the output: the
// inputs live in a folder of their own, so no temporary name is assumed.
//
// A watch on the output folder tells, for each run, whether the kill came
// before the save touched the folder, during the save (before or after the
// rename), or after the program had already ended.
//
// Usage: PROGRAM QUORVEL_CLI EXAMPLES_DIR [--runs=N] [--dir=DIR] [--seed=N]
// (N runs per kill; DIR the parent of the scratch folders, default the
// system's temporary folder). Exits 1 naming every run that broke a rule.
//
// The system's part (processes, kills, the watch, the clock) is in
// kill_check_posix.cpp and kill_check_win32.cpp.
#include "kill_check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace quorvel::kill_check {
namespace {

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

// Paths are wide on Windows: messages and arguments take them as UTF-8.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// Every entry of dir other than the target; false when dir cannot be listed,
// which must not pass for an empty folder.
bool Leftovers(const fs::path& dir, std::vector<std::string>& found, std::string& why) {
    found.clear();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8(it->path().filename());
        if (name != kTarget) found.push_back(name);
    }
    if (ec) {
        why = "cannot list " + Utf8(dir) + ": " + ec.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    return true;
}

std::string Joined(const std::vector<std::string>& names, const char* last_separator = ", ") {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? last_separator : ", ") + names[i];
    return text;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Tally {
    explicit Tally(const Kill& k) : kill(k) {}
    Kill kill;
    int runs = 0;
    int before_save = 0;      // killed before the output folder saw anything
    int during_save_old = 0;  // killed during the save, before the rename
    int during_save_new = 0;  // killed during the save, after the rename
    int old_unsorted = 0;     // killed with the output old, where the watch does not work
    int after_exit = 0;       // the build had ended before the kill
    int old_count = 0, new_count = 0;
    int named = 0;                    // a temporary entry had been named in the folder
    int leftovers = 0;                // runs after which the folder held more than the output
    int cleared_by_next = 0;          // of those (a kill not caught), cleared by the next normal build
    int violations = 0;               // runs that broke a rule
    int last_violation = 0;           // the run counted last
    std::vector<double> save_delays;  // of the kills that landed during the save
};

class Check {
public:
    Check(fs::path cli, const fs::path& root)
        : cli_(std::move(cli)), in_(root / "in"), out_(root / "out"), watch_(out_, kTarget) {}

    bool Prepare(const fs::path& examples) {
        std::error_code ec;
        if (!fs::create_directory(in_, ec) || !fs::create_directory(out_, ec))
            return Fail("cannot make the scratch folders: " + ec.message());
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin"}) {
            fs::copy_file(examples / name, in_ / name, ec);
            if (ec) return Fail("cannot copy " + Utf8(examples / name) + ": " + ec.message());
        }
        {
            std::ofstream(in_ / "old.txt") << PlanText("29.250");
            std::ofstream(in_ / "new.txt") << PlanText("29.300");
        }
        // Built into the input folder, so that the output folder only ever sees the runs.
        for (const std::string plan : {"old", "new"}) {
            Process p = Start(cli_, {"build", "--plan", plan + ".txt", "-o", plan + ".bin"}, in_);
            if (!p.started()) return Fail("cannot start " + Utf8(cli_) + ": " + p.failure);
            const Ending e = Wait(p);
            if (!Succeeded(e)) return Fail("building the " + plan + " image " + e.text);
        }
        old_ = ReadAll(in_ / "old.bin");
        new_ = ReadAll(in_ / "new.bin");
        if (old_.size() != 32768 || new_.size() != 32768 || old_ == new_)
            return Fail("the old and new images are not two different 32,768-byte images");
        return true;
    }

    // The length of a whole build here, timed as the runs below start and
    // wait for it; and whether the watch sees every build change the folder,
    // and how soon after its end: only then does it sort the kills, waiting
    // a few times that long.
    bool Calibrate() {
        std::vector<double> whole;
        watch_works_ = true;
        for (int i = 0; i < kWarmUp + kCalibrationRuns; ++i) {
            if (!WriteAll(target(), old_)) return Fail("cannot write " + Utf8(target()));
            const bool measured = i >= kWarmUp;
            const bool armed = measured && watch_works_ && watch_.Arm();
            const double start = Now();
            Process p = Start(cli_, BuildArgs(), in_);
            if (!p.started()) return Fail("cannot start " + Utf8(cli_) + ": " + p.failure);
            const Ending e = Wait(p);
            const double end = Now();
            if (!Succeeded(e)) return Fail("a build without a kill " + e.text);
            if (!measured) continue;
            whole.push_back(end - start);
            // Once a build goes unseen, the watch is not asked again (each would wait a second).
            if (watch_works_ && (!armed || !watch_.Seen(1.0).touched)) watch_works_ = false;
            if (watch_works_) report_s_ = std::max(report_s_, Now() - end);
        }
        run_s_ = Median(whole);
        return true;
    }

    // One run: the new build started on an output holding the old image,
    // the kill sent after aim_s. What is reported is the delay the kill
    // really had: on a busy machine this program may wake late.
    void Run(Tally& t, int run, double aim_s) {
        ++t.runs;
        if (!WriteAll(target(), old_)) {
            Violation(t, run, aim_s, "cannot write the old image to " + Utf8(target()));
            return;
        }
        const bool armed = watch_works_ && watch_.Arm();
        const double start = Now();
        Process p = Start(cli_, BuildArgs(), in_);
        if (!p.started()) {
            // Once in thousands Wine has refused to start a process, which
            // says nothing of the save: one more try, and the report says so.
            ++start_retries;
            p = Start(cli_, BuildArgs(), in_);
        }
        if (!p.started()) {
            Violation(t, run, aim_s, Utf8(cli_.filename()) + " could not be started: " + p.failure);
            return;
        }
        SleepUntil(start + aim_s);
        const double delay_s = Now() - start;
        Send(p, t.kill);
        const Ending e = Wait(p);
        const FolderEvents seen = armed ? watch_.Seen(std::max(0.02, 3 * report_s_)) : FolderEvents{};

        const bool ended = e.exited;
        if (ended ? e.status != 0 : e.killed_by != t.kill.code) Violation(t, run, delay_s, "the build " + e.text);
        const Bytes now = ReadAll(target());
        const bool is_old = now == old_, is_new = now == new_;
        t.old_count += is_old;
        t.new_count += is_new;
        if (!is_old && !is_new)
            Violation(t, run, delay_s,
                      "the output is neither the old nor the new image (" + std::to_string(now.size()) + " bytes)");
        // A new output means the save had touched the folder, whatever the watch has reported yet.
        if (ended) {
            ++t.after_exit;
        } else if (is_new || (armed && seen.touched)) {
            (is_new ? t.during_save_new : t.during_save_old)++;
            t.save_delays.push_back(delay_s);
        } else if (armed) {
            ++t.before_save;
        } else {
            ++t.old_unsorted;
        }
        t.named += seen.named;

        std::vector<std::string> left;
        std::string why;
        if (!Leftovers(out_, left, why)) Violation(t, run, delay_s, why);
        if (!left.empty()) ++t.leftovers;
        if (t.kill.caught) {
            if (!left.empty()) {
                Violation(t, run, delay_s, "the folder holds " + Joined(left) + " beside the output");
                Clear(left);
            }
            return;
        }
        // A kill nothing can catch: the next save must clear what it left.
        Process next = Start(cli_, BuildArgs(), in_);
        if (!next.started()) {
            ++start_retries;
            next = Start(cli_, BuildArgs(), in_);
        }
        if (!next.started()) {
            Violation(t, run, delay_s, "the next normal build could not be started: " + next.failure);
        } else if (const Ending n = Wait(next); !Succeeded(n)) {
            Violation(t, run, delay_s, "the next normal build " + n.text);
        }
        if (ReadAll(target()) != new_) Violation(t, run, delay_s, "the next normal build did not write the new image");
        std::vector<std::string> after;
        if (!Leftovers(out_, after, why)) Violation(t, run, delay_s, why);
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
    double report_s() const { return report_s_; }
    bool watch_works() const { return watch_works_; }
    const fs::path& out() const { return out_; }

    int start_retries = 0;  // builds that had to be started a second time

private:
    std::vector<std::string> BuildArgs() const { return {"build", "--plan", "new.txt", "-o", Utf8(target())}; }
    fs::path target() const { return out_ / kTarget; }
    static bool Succeeded(const Ending& e) { return e.exited && e.status == 0; }
    static bool Fail(const std::string& why) {
        std::fprintf(stderr, "kill check: %s\n", why.c_str());
        return false;
    }
    // Each violation named with its run, as it happens.
    static void Violation(Tally& t, int run, double delay_s, const std::string& what) {
        if (t.last_violation != run) ++t.violations;
        t.last_violation = run;
        std::printf("VIOLATION run %d (%s after %.0f us): %s\n", run, t.kill.name, delay_s * 1e6, what.c_str());
    }
    void Clear(const std::vector<std::string>& names) {
        std::error_code ec;
        for (const std::string& n : names) fs::remove_all(out_ / fs::path(std::u8string(n.begin(), n.end())), ec);
    }

    fs::path cli_, in_, out_;
    FolderWatch watch_;
    Bytes old_, new_;
    double run_s_ = 0;
    double report_s_ = 0;  // the longest a change took to be reported after a build's end
    bool watch_works_ = false;
};

// A fresh folder in parent, of a name nobody else is using.
bool MakeScratchFolder(const fs::path& parent, fs::path& made) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "quorvel-kill-check-%08x", static_cast<unsigned>(random()));
        std::error_code ec;
        if (fs::create_directory(parent / name, ec)) {
            made = parent / name;
            return true;
        }
        if (ec) {
            std::fprintf(stderr, "kill check: cannot make a folder in %s: %s\n", Utf8(parent).c_str(),
                         ec.message().c_str());
            return false;
        }
    }
    std::fprintf(stderr, "kill check: no free folder name in %s\n", Utf8(parent).c_str());
    return false;
}

void PrintReport(const std::vector<Tally>& tallies, int width, double took) {
    std::printf("\n%-*s %5s %7s %16s %6s %7s %7s %6s %9s %8s %10s\n", width, "kill", "runs", "before", "during save",
                "after", "OUT", "OUT", "named", "leftover", "cleared", "violations");
    std::printf("%-*s %5s %7s %16s %6s %7s %7s %6s %9s %8s %10s\n", width, "", "", "save", "old / new", "exit", "old",
                "new", "temp", "after run", "by next", "");
    int runs = 0;
    for (const Tally& t : tallies) {
        char during[32];
        std::snprintf(during, sizeof during, "%d / %d", t.during_save_old, t.during_save_new);
        std::printf("%-*s %5d %7d %16s %6d %7d %7d %6s %9d %8s %10d\n", width, t.kill.name, t.runs, t.before_save,
                    during, t.after_exit, t.old_count, t.new_count,
                    kWatchTellsNames ? std::to_string(t.named).c_str() : "-", t.leftovers,
                    t.kill.caught ? "-" : std::to_string(t.cleared_by_next).c_str(), t.violations);
        runs += t.runs;
    }
    for (const Tally& t : tallies) {
        if (t.old_unsorted > 0)
            std::printf(
                "%s: %d kills left the old image before the build ended, not sorted into before and during "
                "the save\n",
                t.kill.name, t.old_unsorted);
        if (t.save_delays.empty()) continue;
        const auto [lo, hi] = std::minmax_element(t.save_delays.begin(), t.save_delays.end());
        std::printf("%s: the %zu kills during the save came %.2f to %.2f ms after the start (median %.2f ms)\n",
                    t.kill.name, t.save_delays.size(), *lo * 1e3, *hi * 1e3, Median(t.save_delays) * 1e3);
    }
    std::printf(
        "\n'before save': killed before the output folder saw any event; 'during save': killed after it did,\n"
        "while the output was still old or already new; 'after exit': the build had ended. 'named temp': a new\n"
        "entry other than the output had been created in the folder. 'cleared by next': of the runs that left\n"
        "an entry beside the output, those after which the next normal build left none (a kill that cannot be\n"
        "caught is followed by one). %d runs in %.1f s: %.1f ms a run.\n",
        runs, took, runs > 0 ? took / runs * 1e3 : 0.0);
}

}  // namespace

int Main(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    int runs = 1000;
    unsigned seed = std::random_device{}();
    std::error_code ec;
    fs::path parent = fs::temp_directory_path(ec);
    for (const std::string& a : args) {
        if (a.rfind("--runs=", 0) == 0)
            runs = std::atoi(a.c_str() + 7);
        else if (a.rfind("--dir=", 0) == 0)
            parent = PathFromArgument(a.substr(6));
        else if (a.rfind("--seed=", 0) == 0)
            seed = static_cast<unsigned>(std::strtoul(a.c_str() + 7, nullptr, 10));
        else
            positional.push_back(a);
    }
    if (positional.size() != 2 || runs <= 0) {
        std::fprintf(stderr, "usage: %s QUORVEL_CLI EXAMPLES_DIR [--runs=N] [--dir=DIR] [--seed=N]\n", program.c_str());
        return 2;
    }
    if (parent.empty()) {
        std::fprintf(stderr, "kill check: no temporary folder (%s): name one with --dir\n", ec.message().c_str());
        return 2;
    }
    // Each violation shows as it happens, also in a CI log (the Windows C
    // runtime has no line buffering).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    FineTimers();

    fs::path root;
    if (!MakeScratchFolder(parent, root)) return 2;
    struct Remover {
        fs::path dir;
        ~Remover() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } remover{root};

    const fs::path cli = fs::absolute(PathFromArgument(positional[0]));
    Check check(cli, root);
    if (!check.Prepare(fs::absolute(PathFromArgument(positional[1])))) return 2;
    if (!check.Calibrate()) return 2;

    std::vector<Tally> tallies(Kills().begin(), Kills().end());
    std::vector<std::string> names;
    int width = 6;
    for (const Kill& k : Kills()) {
        names.push_back(k.name);
        width = std::max(width, static_cast<int>(names.back().size()));
    }
    // A little beyond the median, so that the end of slower builds is hit too.
    const double window = check.run_s() * 1.1;
    const std::string file_system = FileSystemOf(check.out());
    std::printf(
        "%s build killed by %s in %s%s, seed %u.\n"
        "A build takes %.2f ms (median of %d); each kill is sent after a random delay from 0 to %.2f ms.\n",
        Utf8(cli.filename()).c_str(), Joined(names, " and ").c_str(), Utf8(check.out()).c_str(),
        file_system.empty() ? "" : (" (" + file_system + ")").c_str(), seed, check.run_s() * 1e3, kCalibrationRuns,
        window * 1e3);
    if (check.watch_works())
        std::printf("The folder's changes were reported at most %.2f ms after a build's end.\n",
                    check.report_s() * 1e3);
    else
        std::printf("The folder's changes are not reported here: kills that left the old image are not sorted.\n");

    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> delay(0.0, window);
    const double began = Now();
    // Interleaved, so that a busy moment of the machine falls on every kill alike.
    const int total = runs * static_cast<int>(tallies.size());
    for (int i = 0; i < total; ++i) check.Run(tallies[i % tallies.size()], i + 1, delay(rng));
    PrintReport(tallies, width, Now() - began);
    if (check.start_retries > 0) {
        std::printf("%d build(s) could not be started at the first try and were started again.\n", check.start_retries);
    }

    int violations = 0;
    for (const Tally& t : tallies) violations += t.violations;
    if (violations > 0) {
        std::printf("FAILED: %d runs broke a rule\n", violations);
        return 1;
    }
    std::printf("passed: no violations\n");
    return 0;
}

}  // namespace quorvel::kill_check
