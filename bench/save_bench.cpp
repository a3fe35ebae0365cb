// SPDX-License-Identifier: MIT
// Timings of a safe save of one image (`make bench-save`): WriteFileSafely
// replacing a 32,768-byte file in an empty folder and in one that holds
// 100,000 other files. A save must not cost more where the user keeps many
// files, so the two are printed side by side with their ratio.
//
// Usage: quorvel_save_bench [--dir=DIR] [Google Benchmark flags]
// The scratch folders go under DIR (default $TMPDIR, else /tmp), on whatever
// file system that is: fsync dominates on a disk and not on tmpfs, so the
// file system is printed with the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

constexpr long kCrowd = 100000;

std::string FileSystemOf(const fs::path& dir) {
    struct statfs s {};
    if (::statfs(dir.c_str(), &s) != 0) return "unknown";
    switch (static_cast<unsigned long>(s.f_type)) {
        case EXT4_SUPER_MAGIC: return "ext4";  // also ext2 and ext3: one magic
        case TMPFS_MAGIC: return "tmpfs";
        case XFS_SUPER_MAGIC: return "xfs";
        case BTRFS_SUPER_MAGIC: return "btrfs";
        case OVERLAYFS_SUPER_MAGIC: return "overlayfs";
        default: {
            char hex[32];
            std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(s.f_type));
            return hex;
        }
    }
}

// The folders the saves go to, made once for the whole run and removed at
// its end: "empty" holds only the target, "crowded" the target and kCrowd
// files named as a production line's folder might hold them.
struct Scratch {
    fs::path root, empty, crowded;
    bool ok = false;

    explicit Scratch(const fs::path& parent) {
        std::string pattern = (parent / "quorvel-save-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "cannot make a folder in %s: %s\n", parent.c_str(), std::strerror(errno));
            return;
        }
        root = pattern;
        empty = root / "empty";
        crowded = root / "crowded";
        fs::create_directory(empty);
        fs::create_directory(crowded);
        char name[32];
        for (long i = 1; i <= kCrowd; ++i) {
            std::snprintf(name, sizeof name, "unit-%06ld.bin", i);
            const int fd = ::open((crowded / name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) {
                std::fprintf(stderr, "cannot make %s: %s\n", (crowded / name).c_str(), std::strerror(errno));
                return;
            }
            ::close(fd);
        }
        // A production folder's files reached the disk long before the save:
        // the writeback of 100,000 new files is no cost of the saves timed.
        const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::syncfs(dir);
            ::close(dir);
        }
        ok = true;
    }
    ~Scratch() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

Scratch* g_scratch = nullptr;

void BM_WriteFileSafely(benchmark::State& state) {
    const fs::path& dir = state.range(0) == 0 ? g_scratch->empty : g_scratch->crowded;
    const std::string target = (dir / "radio.bin").string();
    std::vector<std::uint8_t> bytes(kImageSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) {
        IoResult r;
        if (WriteFileSafely(target, bytes, &r) != 1) {
            state.SkipWithError(("save failed: " + r.Reason()).c_str());
            break;
        }
    }
}
// Real time: the save waits in fsync, which is no CPU time of ours.
BENCHMARK(BM_WriteFileSafely)
    ->ArgName("other_files")
    ->Arg(0)
    ->Arg(kCrowd)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The console report, then the crowded folder's median against the empty one's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the figures are often kept in a file.
    RatioReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians_[run.run_name.args] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                singles_[run.run_name.args] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median where there were repetitions, else the one run; < 0: none.
    double Figure(const std::string& args) const {
        if (const auto m = medians_.find(args); m != medians_.end()) return m->second;
        if (const auto s = singles_.find(args); s != singles_.end()) return s->second;
        return -1;
    }
    void Summary(const std::string& where) const {
        const double empty = Figure("other_files:0"), crowded = Figure("other_files:" + std::to_string(kCrowd));
        if (empty <= 0 || crowded < 0) return;
        const double ratio = crowded / empty;
        std::printf("\nSave of 32,768 bytes in %s:\n", where.c_str());
        std::printf("  empty folder                %9.3f ms\n", empty);
        std::printf("  folder of 100,000 files     %9.3f ms\n", crowded);
        std::printf("  ratio                       %9.2fx  (target: within 1.2x of an empty folder: %s)\n", ratio,
                    ratio <= 1.2 ? "met" : "NOT met");
    }

private:
    std::map<std::string, double> medians_, singles_;
};

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    fs::path parent = tmp && *tmp ? tmp : "/tmp";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--dir=", 6) == 0)
            parent = argv[i] + 6;
        else
            rest.push_back(argv[i]);
    }
    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;

    Scratch scratch(parent);
    if (!scratch.ok) return 1;
    g_scratch = &scratch;
    const std::string where = scratch.root.string() + " (" + FileSystemOf(scratch.root) + ")";
    benchmark::AddCustomContext("save folders", where);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summary(where);
    benchmark::Shutdown();
    return 0;
}
