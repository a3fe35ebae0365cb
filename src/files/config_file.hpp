// SPDX-License-Identifier: MIT
// The configuration file "QUORVEL.ini" and the two code images it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/alert_sink.hpp"
#include "files/file_io.hpp"
#include "image/layout.hpp"

namespace quorvel {

inline constexpr char kConfigFileName[] = "QUORVEL.ini";
inline constexpr int kPathBufferSize = 256;  // a path holds at most 255 characters
inline constexpr char kFileNotFoundCaption[] = "File Not Found";

// The two code image paths. They keep their values from one load to the next:
// a configuration file that lacks a key leaves that path as it was.
struct CodePaths {
    std::string modem;
    std::string tuneup;
};

// A byte stream that the configuration reader takes its bytes from. read
// returns the number of bytes it put into buf (at most len), 0 at the end, or a
// negative number on an error, which ends the stream and marks it failed.
struct ByteSource {
    std::function<std::ptrdiff_t(std::uint8_t* buf, std::size_t len)> read;
};

// Buffers a ByteSource; the entries come out the same however the source
// splits its bytes.
struct ConfigReader {
    explicit ConfigReader(ByteSource source) : source(std::move(source)) {}
    int GetByte();  // the next byte 0..255, or -1 at the end (or after an error)
    ByteSource source;
    std::uint8_t buffer[4096];
    std::size_t pos = 0;
    std::size_t len = 0;
    bool at_end = false;
    bool failed = false;  // the stream ended in an error, not at its end
};

// The most the reader takes from a configuration file while it looks for its
// two entries: a device or a file of nothing but blanks must not keep it
// reading for ever.
inline constexpr std::size_t kConfigReadCap = 1 << 20;

// Reads the next entry into value (a buffer of size bytes). Returns 1 for a
// MODEM entry, 2 for a TUNEUP entry, 0 otherwise. value is always
// NUL-terminated when size >= 1, and empty when no entry was found.
int ReadConfigEntry(ConfigReader& in, char* value, int size);

// Makes exactly two ReadConfigEntry calls on in, whatever the first returned,
// and copies each recognised value into its path.
void ReadConfigEntries(ConfigReader& in, CodePaths& paths);

// Opens the named file, makes exactly two ReadConfigEntry calls and copies the
// recognised values into paths. Returns 1 if the file could be opened and
// read, else 0 with the reason in *result and paths as they were (a read that
// fails, or more than kConfigReadCap bytes before the two entries, is a
// failure, never a shorter file). result->id tells which file was read.
int ReadConfigFile(const std::string& name, CodePaths& paths, IoResult* result = nullptr,
                   const FileOps& ops = SystemFileOps(), InputKinds kinds = InputKinds::kFilesAndPipes);

// Prepares a fresh image (0xFF everywhere, the 256 bytes at each text area
// 0x00) and loads the two code images that the configuration file names.
// Returns 1 when both code images were read, 0 after a failure, which has been
// shown through alert ("File Not Found" with the name). The image is changed
// in either case. When read is given, it receives the three files that were
// read (the configuration file and both code images), for a save that must
// not replace any of them.
// A relative code image path is taken inside code_folder when that is given
// (the folder the configuration file was found in), else as it stands.
int LoadCodeImages(EpromImage& image, CodePaths& paths, const AlertSink& alert,
                   const std::string& config_name = kConfigFileName, const FileOps& ops = SystemFileOps(),
                   InputKinds kinds = InputKinds::kFilesAndPipes, Inputs* read = nullptr,
                   const std::string& code_folder = {});

// Where a load finds its configuration file, and the folder the code image
// paths in it are relative to ("" for the current folder).
struct ConfigLocation {
    std::string file;
    std::string folder;
};

// name in the current folder when anything of that name is there (a file
// that cannot be read is then reported, not passed over); else name inside
// settings_folder when that has one; else name, whose read tells the user it
// is missing.
ConfigLocation LocateConfigFile(const std::string& name, const std::string& settings_folder,
                                const FileOps& ops = SystemFileOps());

}  // namespace quorvel
