// SPDX-License-Identifier: MIT
// Small helpers shared by the subcommands of quorvel-cli.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "files/checksum.hpp"
#include "files/config_file.hpp"
#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

// The CLI's messages: "quorvel-cli: message" and "quorvel-cli: warning:
// message" on standard error, their control bytes escaped (a message may
// carry names and texts from files). Cold: the compiler lays the paths that
// end in them apart from the hot code of their callers.
[[gnu::cold]] void Error(const std::string& message);
[[gnu::cold]] void Warning(const std::string& message);

// A file argument as messages name it: "standard input" for "-".
std::string InputName(const std::string& path);

// Reads the image file at path ("-": standard input) into image (zero bytes
// where a short file ends); on failure says so on standard error and returns
// false.
bool OpenImageArg(const std::string& path, EpromImage& image, IoResult& read);

// Standard input can be read once: false, with a message, when it is named
// more than once among paths.
bool StandardInputOnce(const std::vector<std::string>& paths);

// The "not 32768 bytes" warning for an image read as `read` tells, if it
// applies; shorter says what a shorter file means for the command.
void WarnAboutSize(const std::string& path, const IoResult& read,
                   const std::string& shorter = "the rest reads as zero bytes");

// Writes bytes to standard output for "-o -". Binary data is refused when
// standard output is a terminal, as compressors refuse it. main checks that
// the write went through.
bool WriteStandardOutput(std::span<const std::uint8_t> bytes, bool binary);

// Whether standard output is a terminal. On Windows that is a console: the
// NUL device is a character device too, and takes an image like a file.
bool StandardOutputIsTerminal();

// printf's formatting into a string, for text that goes to std::cout: every
// command prints through it, never through stdout directly, so that on
// Windows a console gets the text as UTF-16 (see PrepareStandardStreams).
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Loads the two code images that the configuration file config names into
// image, as File New does (a fresh image, then each code image into its half;
// paths as LoadCodeImages opens them). A configuration file or code image
// that cannot be used is said on standard error with its path and the
// system's reason, and gives false. inputs, when given, receives the files
// read. build and verify --config both load through it, so that they read a
// configuration alike.
bool LoadConfiguredCodeImages(const std::string& config, EpromImage& image, CodePaths& paths, Inputs* inputs = nullptr);

// The image read as an input that an output must not replace.
NamedInput ImageInput(const std::string& path, const IoResult& read);

// A file argument as an input, by the file it names now ("-": what standard
// input is), before it is read.
NamedInput NamedArg(const char* what, const std::string& path);

// Whether standard output may be written: not when it is a regular file that
// is one of inputs (`show img.bin >> img.bin`), which would be read and
// written at once. Refused with the words a named output gets, on standard
// error.
bool StandardOutputMayTake(const Inputs& inputs);

// A save's warning (the file is in place, but something could not be done), on standard error.
void WarnIfAny(const IoResult& result);

// Makes sure descriptors 0, 1 and 2 are open, so that no file this process
// opens can take one of their numbers (and receive what is printed). A closed
// one is opened on /dev/null the wrong way round: writing to a closed
// standard output still fails, and is reported.
void GuardStandardDescriptors();

// The standard streams as the commands need them. On Windows: 0, 1 and 2 in
// binary mode, so that bytes pass as they are (text mode would turn 0x0A into
// CR LF and stop reading at 0x1A), the same bytes as on Linux; and where
// standard output or error is a console, std::cout or std::cerr writes to it
// as UTF-16 (WriteConsoleW), since the text is UTF-8 and the console's code
// page would show it as other characters. A pipe or a file gets the bytes
// unchanged. Nothing on POSIX systems.
void PrepareStandardStreams();
// StandardOutputIsTerminal, GuardStandardDescriptors and
// PrepareStandardStreams are each system's own: console_posix.cpp and
// console_win32.cpp.

// The program once its arguments are in UTF-8 (main.cpp): the standard
// descriptors guarded and the streams prepared, then the command run; its
// exit status. Each system's entry point (main_posix.cpp, main_win32.cpp)
// hands its arguments to it.
int RunProgram(int argc, char** argv);

// Flushes standard output and checks that everything printed was written;
// on failure says so and returns failure_status instead of status.
int FinishStandardOutput(int status, int failure_status);

// Text for a JSON string: UTF-8 as it is, any other bytes read as Latin-1
// (the encoding of the image's texts), so that every byte survives.
std::string JsonText(const std::string& bytes);

// The "format" member of every JSON document printed: a script can tell a
// later change of the keys by it.
inline constexpr int kJsonFormat = 1;
// The documents of show, dividers and verify, whose frequency figures were
// renamed (the search's error apart from the radio's real one).
inline constexpr int kFiguresJsonFormat = 2;

// A JSON document as printed: indented, and in ASCII (everything else as
// \uXXXX), so that no control character of a text reaches a terminal.
std::string JsonDocument(const nlohmann::ordered_json& json);

// The checksums of an image as OpenImageArg read it: over the bytes the file
// gave (its first 32,768 at most), not the zero bytes after a short file.
ByteChecksums ImageChecksums(const EpromImage& image, const IoResult& read);

// The figures alone: "bytes N, sum32 0x..., sum16 0x..., crc32 0x..., sha256 ...".
std::string ChecksumFigures(const ByteChecksums& sums);

// The checksums as one line, the same in every command that shows them:
// "NAME: bytes 32768, sum32 0x007F8A3C, sum16 0x8A3C, crc32 0x1C291CA3, sha256 <64 hex>"
// (no line end; the name's control bytes escaped).
std::string ChecksumLine(const std::string& name, const ByteChecksums& sums);

// The checksums as JSON: {"bytes": N, "sum32": N, "sum16": N, "crc32": "8 hex
// digits", "sha256": "64 hex digits"}, the digits in lower case.
nlohmann::ordered_json ChecksumJson(const ByteChecksums& sums);

}  // namespace quorvel::cli
