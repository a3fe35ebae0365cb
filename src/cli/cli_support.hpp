// Small helpers shared by the subcommands of quorvel-cli.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "files/checksum.hpp"
#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace quorvel::cli {

// "quorvel-cli: message" on standard error, its control bytes escaped (a
// message may carry names and texts from files).
void Error(const std::string& message);
std::string Quote(const std::string& text);

// Text from a file for standard output: control bytes escaped.
std::string Shown(const std::string& text);

// Reads the image file at path into image (zero bytes where a short file
// ends); on failure says so on standard error and returns false.
bool OpenImageArg(const std::string& path, EpromImage& image, IoResult& read);

// The image read as an input that an output must not replace.
NamedInput ImageInput(const std::string& path, const IoResult& read);

// Makes sure descriptors 0, 1 and 2 are open, so that no file this process
// opens can take one of their numbers (and receive what is printed). A closed
// one is opened on /dev/null the wrong way round: writing to a closed
// standard output still fails, and is reported.
void GuardStandardDescriptors();

// Flushes standard output and checks that everything printed was written;
// on failure says so and turns status into a failure.
int FinishStandardOutput(int status);

// value with `decimals` digits after the point, in any locale.
std::string FixedText(double value, int decimals);

// Text for a JSON string: UTF-8 as it is, any other bytes read as Latin-1
// (the encoding of the image's texts), so that every byte survives.
std::string JsonText(const std::string& bytes);

// A JSON document as printed: indented, and in ASCII (everything else as
// \uXXXX), so that no control character of a text reaches a terminal.
std::string JsonDocument(const nlohmann::ordered_json& json);

// The checksums of an image as OpenImageArg read it: over the bytes the file
// gave (its first 32,768 at most), not the zero bytes after a short file.
ByteChecksums ImageChecksums(const EpromImage& image, const IoResult& read);

// The checksums as one line, the same in every command that shows them:
// "NAME: bytes 32768, sum32 0x007F8A3C, sum16 0x8A3C, crc32 0x1C291CA3, sha256 <64 hex>"
// (no line end; the name's control bytes escaped).
std::string ChecksumLine(const std::string& name, const ByteChecksums& sums);

// The checksums as JSON: {"bytes": N, "sum32": N, "sum16": N, "crc32": "8 hex
// digits", "sha256": "64 hex digits"}, the digits in lower case.
nlohmann::ordered_json ChecksumJson(const ByteChecksums& sums);

}  // namespace quorvel::cli
