// Helpers shared by the tests: a scratch directory and whole-file access.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <string>
#include <vector>

namespace quorvel::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when
// the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Copies the named files of folder `from` into dir and makes dir the current
// directory until the object goes, when the old one is restored.
struct WorkIn {
    WorkIn(const TempDir& dir, const std::string& from, const std::vector<std::string>& names);
    ~WorkIn();
    WorkIn(const WorkIn&) = delete;
    WorkIn& operator=(const WorkIn&) = delete;
    std::string old_cwd;
};

std::vector<std::uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteAll(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// size bytes of a pattern that repeats rarely; seed shifts it.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 0);

// An open call for a FileOps seam that records the flags it was given in
// LastOpenFlags() and then opens for real.
int RecordingOpen(const char* path, int flags, mode_t mode);
int& LastOpenFlags();

// Names of the entries of a directory, without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);

// A program run to its end: exit status (128 + signal when killed) and output.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& input = "");

#ifdef QUORVEL_EXAMPLES_DIR
// The text of a file of examples/.
inline std::string ExampleText(const std::string& name) {
    const std::vector<std::uint8_t> bytes = ReadAll(std::string(QUORVEL_EXAMPLES_DIR) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}
#endif

}  // namespace quorvel::test
