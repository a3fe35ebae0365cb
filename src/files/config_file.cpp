// SPDX-License-Identifier: MIT
#include "files/config_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

namespace quorvel {

namespace {

constexpr std::size_t kKeyMax = 512;

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Folds a to z onto A to Z and nothing else: a byte with the top bit set
// must not turn into a letter.
std::uint8_t FoldCase(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

bool KeyStartsWith(const std::array<std::uint8_t, kKeyMax>& key, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (FoldCase(key[i]) != static_cast<std::uint8_t>(word[i])) return false;
    }
    return true;
}

// Reads one code image into its half. A short or empty file is fine (the rest
// stays 0xFF); a file that opens but cannot be read is reported like one that
// does not open, and then none of it is used.
int LoadCodeImage(const std::string& named, const std::string& folder, const char* what, EpromImage& image,
                  std::size_t half, const AlertSink& alert, const FileOps& ops, InputKinds kinds, Inputs* read) {
    IoResult r;
    const std::string path = PathInFolder(folder, named);
    // A name in the configuration file is a file name, as --config's is: "-"
    // is the file of that name, which ReadFilePrefix would take for standard input.
    const std::string opened = path == kStandardStream ? "./" + path : path;
    // Read into its place, which the load filled with 0xFF: a short file
    // leaves the rest so, and a read that fails leaves none of its bytes.
    std::uint8_t* const area = image.data() + half + kCodeOffset;
    if (!ReadFilePrefix(opened, area, kCodeSize, &r, ops, kinds)) {
        std::fill_n(area, kCodeSize, std::uint8_t{0xFF});
        ShowAlert(alert, kFileNotFoundCaption, path, r.Reason(), what);
        return 0;
    }
    if (read) read->push_back({what, path, r.id});
    return 1;
}

}  // namespace

int ConfigReader::GetByte() {
    if (pos == len) {
        if (at_end) return -1;
        const std::ptrdiff_t n = source.read ? source.read(buffer, sizeof buffer) : -1;
        if (n <= 0) {
            at_end = true;
            failed = n < 0;
            return -1;
        }
        pos = 0;
        len = std::min(static_cast<std::size_t>(n), sizeof buffer);
    }
    return buffer[pos++];
}

int ReadConfigEntry(ConfigReader& in, char* value, int size) {
    if (size < 1) return 0;
    value[0] = '\0';

    int c;
    do {
        c = in.GetByte();
        if (c < 0) return 0;
    } while ((c & 0x7F) <= 0x40);

    // Zeroed, so bytes that were never stored cannot match a letter.
    std::array<std::uint8_t, kKeyMax> key{};
    std::size_t key_len = 0;
    std::uint8_t last = static_cast<std::uint8_t>(c);  // the first byte keeps its top bit
    key[key_len++] = last;
    while (last != '=' && !IsLineEnd(last) && key_len < kKeyMax) {
        c = in.GetByte();
        if (c < 0) break;
        last = static_cast<std::uint8_t>(c & 0x7F);
        key[key_len++] = last;
    }
    if (last != '=') return 0;

    int stored = 0;
    while (stored < size) {
        c = in.GetByte();
        if (c < 0) break;
        value[stored++] = static_cast<char>(c);
        if (IsLineEnd(c)) break;
    }
    // Bytes 0x80 to 0xFF are negative as signed 8-bit numbers, so they end the
    // value just as a blank or a line end does.
    int end = 0;
    while (end<stored&& static_cast<std::int8_t>(value[end])> 0x20) ++end;
    value[std::min(end, size - 1)] = '\0';

    if (KeyStartsWith(key, "MODEM")) return 1;
    if (KeyStartsWith(key, "TUNEUP")) return 2;
    return 0;
}

void ReadConfigEntries(ConfigReader& in, CodePaths& paths) {
    char value[kPathBufferSize];
    for (int read = 0; read < 2; ++read) {
        switch (ReadConfigEntry(in, value, kPathBufferSize)) {
            case 1: paths.modem = value; break;
            case 2: paths.tuneup = value; break;
            default: break;
        }
    }
}

int ReadConfigFile(const std::string& name, CodePaths& paths, IoResult* result, const FileOps& ops, InputKinds kinds) {
    IoResult local;
    IoResult& r = ClearedResult(result, local);
    InputFile in;
    if (!in.Open(name, kinds, r, ops)) return 0;
    std::size_t taken = 0;
    ConfigReader reader(ByteSource{[&](std::uint8_t* buf, std::size_t len) -> std::ptrdiff_t {
        if (taken >= kConfigReadCap) {
            // At the cap: only the end of the file may follow.
            std::uint8_t probe;
            const std::ptrdiff_t more = in.Read(&probe, 1, r);
            if (more <= 0) return more;
            r.error = EFBIG;
            r.detail = CapText(kConfigReadCap, "a configuration file") + " before its two entries";
            return -1;
        }
        const std::ptrdiff_t n = in.Read(buf, std::min(len, kConfigReadCap - taken), r);
        if (n > 0) taken += static_cast<std::size_t>(n);
        return n;
    }});
    // Read into a copy: a file that fails half way sets no path.
    CodePaths read = paths;
    ReadConfigEntries(reader, read);
    if (reader.failed) return 0;
    paths = read;
    return 1;
}

int LoadCodeImages(EpromImage& image, CodePaths& paths, const AlertSink& alert, const std::string& config_name,
                   const FileOps& ops, InputKinds kinds, Inputs* read, const std::string& code_folder) {
    image.fill(0xFF);
    for (const std::size_t half : {kModemHalf, kTuneupHalf}) {
        std::fill_n(image.begin() + half + kLoadClearOffset, kLoadClearSize, std::uint8_t{0});
    }
    IoResult r;
    if (!ReadConfigFile(config_name, paths, &r, ops, kinds)) {
        ShowAlert(alert, kFileNotFoundCaption, config_name, r.Reason(), "configuration file");
        return 0;
    }
    if (read) read->push_back({"configuration file", config_name, r.id});
    if (!LoadCodeImage(paths.modem, code_folder, "modem code image", image, kModemHalf, alert, ops, kinds, read)) {
        return 0;
    }
    return LoadCodeImage(paths.tuneup, code_folder, "tune-up code image", image, kTuneupHalf, alert, ops, kinds, read);
}

ConfigLocation LocateConfigFile(const std::string& name, const std::string& settings_folder, const FileOps& ops) {
    FileFacts facts;
    if (settings_folder.empty() || ops.identify(name.c_str(), &facts) == 0) return {name, {}};
    const std::string there = PathInFolder(settings_folder, name);
    if (ops.identify(there.c_str(), &facts) == 0) return {there, settings_folder};
    return {name, {}};
}

}  // namespace quorvel
