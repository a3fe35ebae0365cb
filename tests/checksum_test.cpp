// SPDX-License-Identifier: MIT
// Checksums of images: the library's figures, and quorvel-cli checksum and
// build -v run as processes, held against tools that compute them on their own
// (sha256sum, Python's zlib and hashlib, a byte sum here).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <tuple>

#include "cli_reasons.hpp"
#include "files/checksum.hpp"
#include "files/checksum_paths.hpp"
#include "image/layout.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::CliRun;
using test::TempDir;
using test::WriteAll;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kSha256sum[] = "/usr/bin/sha256sum";

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd) {
    return test::RunProgram(QUORVEL_CLI_PATH, args, cwd);
}

// A scratch directory holding the examples, and the image built from them.
struct Bench {
    Bench() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"}) {
            WriteAll(dir.Path(name), test::ExampleText(name));
        }
    }
    TempDir dir;
};

struct Figures {
    std::size_t bytes = 0;
    std::uint32_t sum32 = 0;
    std::uint32_t crc32 = 0;
    std::string sha256;
};

// The figures of the files of ImagesOfAnySizeAndOnesThatCannotBeRead, as
// Python gave them: Windows has no Python to ask, and on Linux the test
// holds Python's figures to these.
const std::map<std::string, Figures> kReferenceFigures = {
    {"empty.bin", {0, 0, 0x00000000, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}},
    {"one.bin", {1, 0xA5, 0x74BEB8EA, "6922e93e3827642ce4b883c756b31abf80036649d3614bf5fcb3adda43b8ea32"}},
    {"exact.bin", {32768, 0x3FC000, 0x24AC7ECA, "34d9ea9cdaf7a9ea5beb272aa926ba9864c386168a5acb70b1e87fb1591a5af0"}},
    {"long.bin", {32768, 0x3FC000, 0x751F3E92, "1321469ef28fdfae7511c0628a8f60cc9b66829598da967a7885349c1e2bd17b"}},
};

// The figures of the first 32,768 bytes of a file, as Python computes them
// (on Windows: as it computed them, kReferenceFigures).
Figures Reference(const std::string& dir, const std::string& name) {
    const Figures& kept = kReferenceFigures.at(name);
    if (test::kOnWindows) return kept;
    const CliRun run =
        test::RunProgram(kPython,
                         {"-c",
                          "import sys, zlib, hashlib\n"
                          "d = open(sys.argv[1], 'rb').read(32768)\n"
                          "print(len(d), sum(d) & 0xFFFFFFFF, zlib.crc32(d), hashlib.sha256(d).hexdigest())\n",
                          name},
                         dir);
    EXPECT_EQ(run.status, 0) << run.err;
    Figures f;
    std::istringstream in(run.out);
    in >> f.bytes >> f.sum32 >> f.crc32 >> f.sha256;
    EXPECT_EQ(f.sha256.size(), 64u) << run.out;
    EXPECT_EQ(std::tie(f.bytes, f.sum32, f.crc32, f.sha256), std::tie(kept.bytes, kept.sum32, kept.crc32, kept.sha256))
        << name << ": Python's figures are not the ones kept for Windows";
    return f;
}

std::string Line(const std::string& name, const Figures& f) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s: bytes %zu, sum32 0x%08X, sum16 0x%04X, crc32 0x%08X, sha256 %s\n", name.c_str(),
                  f.bytes, static_cast<unsigned>(f.sum32), static_cast<unsigned>(f.sum32 & 0xFFFF),
                  static_cast<unsigned>(f.crc32), f.sha256.c_str());
    return buf;
}

nlohmann::json Object(const std::string& name, const Figures& f) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(f.crc32));
    char sum32[16];
    std::snprintf(sum32, sizeof sum32, "0x%08X", static_cast<unsigned>(f.sum32));
    char sum16[16];
    std::snprintf(sum16, sizeof sum16, "0x%04X", static_cast<unsigned>(f.sum32 & 0xFFFF));
    return {{"file", name},
            {"bytes", f.bytes},
            {"sum32", f.sum32},
            {"sum32_hex", std::string(sum32)},
            {"sum16", f.sum32 & 0xFFFF},
            {"sum16_hex", std::string(sum16)},
            {"crc32", std::string(crc)},
            {"sha256", f.sha256}};
}

TEST(Checksum, PublishedCheckValuesAndSums) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t sum32;
        std::uint16_t sum16;
        std::optional<std::uint32_t> crc32;
        const char* sha256;
    } cases[] = {
        {"nothing", {}, 0, 0, 0x00000000, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc",
         {'a', 'b', 'c'},
         0x126,
         0x126,
         0x352441C2,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"123456789 (the CRC check string)",
         {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
         0x1DD,
         0x1DD,
         0xCBF43926,
         "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
        // Bytes above 0x7F count as 128..255, and the sum goes past 16 bits.
        {"a blank chip (32768 bytes of 0xFF)", std::vector<std::uint8_t>(kImageSize, 0xFF), 0x007F8000, 0x8000,
         std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const ByteChecksums sums = ComputeChecksums(c.bytes);
        EXPECT_EQ(sums.bytes, c.bytes.size()) << c.name;
        EXPECT_EQ(sums.sum32, c.sum32) << c.name;
        EXPECT_EQ(sums.sum16, c.sum16) << c.name;
        if (c.crc32) {
            EXPECT_EQ(sums.crc32, *c.crc32) << c.name;
        }
        if (c.sha256) {
            EXPECT_EQ(Sha256Hex(sums), c.sha256) << c.name;
        }
    }
}

// The example image's SHA-256 and CRC-32 as sha256sum and Python's zlib
// give them, for the default notice: Windows has neither tool to ask, and on
// Linux the test holds the tools' figures to these.
constexpr char kExampleSha256[] = "ee9a92a4bc9ffbc3177b252973aa54e8192b8a5a497efb60b2f2f11588bdde7d";
constexpr char kExampleCrc32[] = "EF65E8F3";

TEST(CliChecksum, ExampleImageAgreesWithSha256sumZlibAndAByteSum) {
    Bench bench;
    const std::string& dir = bench.dir.path;
    ASSERT_EQ(RunCli({"build", "--plan", "plan.txt", "-o", "sample.bin"}, dir).status, 0);

    std::string sha256 = kExampleSha256;
    std::string crc32 = kExampleCrc32;
    if (!test::kOnWindows) {  // the tools to ask are there
        const CliRun sha = test::RunProgram(kSha256sum, {"sample.bin"}, dir);
        ASSERT_EQ(sha.status, 0) << sha.err;
        const CliRun crc = test::RunProgram(
            kPython,
            {"-c", "import sys, zlib; print('%08X' % zlib.crc32(open(sys.argv[1], 'rb').read()))", "sample.bin"}, dir);
        ASSERT_EQ(crc.status, 0) << crc.err;
        sha256 = sha.out.substr(0, 64);
        crc32 = crc.out.substr(0, 8);
        EXPECT_EQ(sha256, kExampleSha256) << "sha256sum's figure is not the one kept for Windows";
        EXPECT_EQ(crc32, kExampleCrc32) << "zlib's figure is not the one kept for Windows";
    }
    std::uint32_t sum = 0;
    for (std::uint8_t b : test::ReadAll(bench.dir.Path("sample.bin"))) sum += b;

    char figures[128];
    std::snprintf(figures, sizeof figures, "bytes 32768, sum32 0x%08X, sum16 0x%04X, crc32 0x", sum, sum & 0xFFFF);
    const CliRun text = RunCli({"checksum", "sample.bin"}, dir);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out, "sample.bin: " + std::string(figures) + crc32 + ", sha256 " + sha256 + "\n");

    // JSON's sums are numbers, and also the hex texts the line and a programmer show.
    char sum32_hex[16];
    char sum16_hex[16];
    std::snprintf(sum32_hex, sizeof sum32_hex, "0x%08X", sum);
    std::snprintf(sum16_hex, sizeof sum16_hex, "0x%04X", sum & 0xFFFF);
    const CliRun json = RunCli({"checksum", "sample.bin", "--json"}, dir);
    EXPECT_EQ(json.status, 0) << json.err;
    std::string crc_lower = crc32;
    for (char& c : crc_lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const nlohmann::json expected = {{"format", 1},
                                     {"images",
                                      {{{"file", "sample.bin"},
                                        {"bytes", 32768},
                                        {"sum32", sum},
                                        {"sum32_hex", sum32_hex},
                                        {"sum16", sum & 0xFFFF},
                                        {"sum16_hex", sum16_hex},
                                        {"crc32", crc_lower},
                                        {"sha256", sha256}}}}};
    EXPECT_EQ(nlohmann::json::parse(json.out), expected) << json.out;
}

// The figures of the part the image is burnt into, held against srec_cat's
// own over the buffer it fills the same way: its byte sum and CRC-32
// filters, and the SHA-256 of the padded raw binary it writes.
TEST(CliChecksum, WholePartAgreesWithSrecCatOverTheFilledBuffer) {
    const std::string srec_cat = test::FindProgram("srec_cat");
    if (srec_cat.empty()) GTEST_SKIP() << "srec_cat (srecord) is not on PATH: nothing to hold the figures to";
    const std::string sha256sum = test::FindProgram("sha256sum");
    if (sha256sum.empty()) GTEST_SKIP() << "sha256sum is not on PATH";
    Bench bench;
    const std::string& dir = bench.dir.path;
    ASSERT_EQ(RunCli({"build", "--plan", "plan.txt", "-o", "sample.bin"}, dir).status, 0);
    const auto sample = test::ReadAll(bench.dir.Path("sample.bin"));
    WriteAll(bench.dir.Path("short.bin"), std::vector<std::uint8_t>(sample.begin(), sample.begin() + 1000));
    const struct {
        const char* image;
        std::uint64_t bytes;
        std::vector<std::string> args;  // after the image's name
        std::uint64_t offset;
        unsigned fill;
    } rows[] = {
        // The upper half of a 27C512, blank 0xFF: the programmer's 0xF23C.
        {"sample.bin", 0x10000, {"--device-bytes", "65536", "--offset", "0x8000"}, 0x8000, 0xFF},
        {"sample.bin", 0x10000, {"--device-bytes", "0x10000"}, 0, 0xFF},
        {"sample.bin", 0x20000, {"--device-bytes", "131072", "--offset", "0x18000", "--fill", "0"}, 0x18000, 0},
        {"sample.bin", 0x8000, {"--device-bytes", "32768", "--fill", "0x5A"}, 0, 0x5A},
        // A short file is followed by fill, as a programmer loads it.
        {"short.bin", 0x10000, {"--device-bytes", "65536", "--offset", "0x8000", "--fill", "0"}, 0x8000, 0},
    };
    for (const auto& row : rows) {
        char range[96];
        std::snprintf(range, sizeof range, "%s offset 0x%llX in 0x%llX bytes, fill 0x%02X", row.image,
                      static_cast<unsigned long long>(row.offset), static_cast<unsigned long long>(row.bytes),
                      row.fill);
        SCOPED_TRACE(range);
        const std::string offset = std::to_string(row.offset);
        const std::string fill = std::to_string(row.fill);
        const std::string end = std::to_string(row.bytes);
        const std::string after = std::to_string(row.bytes + 4);
        // srec_cat puts each figure, 4 bytes big-endian, just past the part.
        auto srec_figure = [&](const std::vector<std::string>& filter) {
            std::vector<std::string> args = {row.image, "-binary", "-offset", offset, "-fill", fill, "0", end};
            args.insert(args.end(), filter.begin(), filter.end());
            args.insert(args.end(), {"-crop", end, after, "-offset", "-" + end, "-o", "-", "-binary"});
            const CliRun run = test::RunProgram(srec_cat, args, dir);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out.size(), 4u) << run.err;
            std::uint32_t value = 0;
            for (unsigned char c : run.out) value = value << 8 | c;
            return value;
        };
        const std::uint32_t sum = srec_figure({"-Checksum_Positive_Big_Endian", end, "4", "1"});
        const std::uint32_t crc = srec_figure({"-CRC32_Big_Endian", end});
        const CliRun padded = test::RunProgram(
            srec_cat, {row.image, "-binary", "-offset", offset, "-fill", fill, "0", end, "-o", "padded.bin", "-binary"},
            dir);
        ASSERT_EQ(padded.status, 0) << padded.err;
        ASSERT_EQ(test::ReadAll(bench.dir.Path("padded.bin")).size(), row.bytes);
        const CliRun sha = test::RunProgram(sha256sum, {"padded.bin"}, dir);
        ASSERT_EQ(sha.status, 0) << sha.err;

        std::vector<std::string> args = {"checksum", row.image, "--json"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun json = RunCli(args, dir);
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json entry = nlohmann::json::parse(json.out)["images"][0];
        char sum32_hex[16];
        char sum16_hex[16];
        char crc_hex[16];
        std::snprintf(sum32_hex, sizeof sum32_hex, "0x%08X", static_cast<unsigned>(sum));
        std::snprintf(sum16_hex, sizeof sum16_hex, "0x%04X", static_cast<unsigned>(sum & 0xFFFF));
        std::snprintf(crc_hex, sizeof crc_hex, "%08x", static_cast<unsigned>(crc));
        EXPECT_EQ(entry["bytes"], row.bytes) << json.out;
        EXPECT_EQ(entry["sum32"], sum) << json.out;
        EXPECT_EQ(entry["sum32_hex"], sum32_hex) << json.out;
        EXPECT_EQ(entry["sum16"], sum & 0xFFFF) << json.out;
        EXPECT_EQ(entry["sum16_hex"], sum16_hex) << json.out;
        EXPECT_EQ(entry["crc32"], crc_hex) << json.out;
        EXPECT_EQ(entry["sha256"], sha.out.substr(0, 64)) << json.out;
        EXPECT_EQ(entry["device"], (nlohmann::json{{"bytes", row.bytes}, {"offset", row.offset}, {"fill", row.fill}}));

        // The text line is the same figures, in hex.
        args.erase(args.begin() + 2);
        const CliRun text = RunCli(args, dir);
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(std::string(", sum16 ") + sum16_hex + ", crc32 0x"), std::string::npos) << text.out;
    }
}

// A part that cannot hold the image, or a value that is not one, is a usage
// error naming the values, before any image is read (none here exists).
TEST(CliChecksum, PartOptionsThatDoNotFitAreRefusedWithTheValues) {
    TempDir dir;
    WriteAll(dir.Path("sample.bin"), test::Pattern(kImageSize));
    const struct {
        std::vector<std::string> args;  // after "checksum missing.bin"
        const char* message;            // "" when the part holds the image
    } rows[] = {
        {{"--device-bytes", "65536", "--offset", "0x8001"},
         "the 32768-byte image at offset 0x8001 does not fit in a part of 65536 bytes (0x10000); the highest offset "
         "there is 0x8000"},
        {{"--device-bytes", "65536", "--offset", "0x20000"},
         "the 32768-byte image at offset 0x20000 does not fit in a part of 65536 bytes (0x10000)"},
        {{"--device-bytes", "65536", "--offset", "0xFFFFFFFFFFFFFFFFFFFF"}, "at offset 0xFFFFFFFFFFFFFFFF does not"},
        {{"--device-bytes", "32767"}, "the 32768-byte image does not fit in a part of 32767 bytes (0x7FFF)"},
        {{"--device-bytes", "0"}, "does not fit in a part of 0 bytes (0x0)"},
        {{"--device-bytes", "0x4000001"}, "device-bytes '0x4000001' is more than checksum holds: at most 67108864"},
        {{"--device-bytes", "64K"}, "device-bytes '64K' is not a number (decimal, or hex after 0x)"},
        {{"--device-bytes", ""}, "device-bytes '' is not a number"},
        {{"--device-bytes", "65536", "--offset", "-1"}, "offset '-1' is not a number (decimal, or hex after 0x)"},
        {{"--device-bytes", "65536", "--fill", "256"}, "fill '256' is not a byte (0 to 255, or 0x00 to 0xFF)"},
        {{"--device-bytes", "65536", "--fill", "0x100"}, "fill '0x100' is not a byte"},
        {{"--device-bytes", "65536", "--fill", "FF"}, "fill 'FF' is not a byte"},
        {{"--offset", "0x8000"}, "--offset requires --device-bytes"},
        {{"--fill", "0"}, "--fill requires --device-bytes"},
        {{"--device-bytes", "65536", "--sha256sum"}, "excludes"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"checksum", "missing.bin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        std::string line;
        for (const std::string& a : row.args) line += a + " ";
        const CliRun run = RunCli(args, dir.path);
        EXPECT_EQ(run.status, 2) << line << run.err;
        EXPECT_EQ(run.out, "") << line;
        EXPECT_EQ(run.err.rfind("quorvel-cli: ", 0), 0u) << line << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << line << run.err;
        EXPECT_EQ(run.err.find("missing.bin"), std::string::npos) << line << ": read before the options were checked";
    }
    // The edges that fit: the image ending at the part's last byte, the part the image's own size.
    for (const std::vector<std::string>& fits :
         {std::vector<std::string>{"--device-bytes", "65536", "--offset", "0x8000"},
          std::vector<std::string>{"--device-bytes", "0x4000000", "--offset", "0x3FF8000"},
          std::vector<std::string>{"--device-bytes", "32768"}}) {
        std::vector<std::string> args = {"checksum", "sample.bin"};
        args.insert(args.end(), fits.begin(), fits.end());
        const CliRun run = RunCli(args, dir.path);
        EXPECT_EQ(run.status, 0) << fits[1] << run.err;
    }
    // A part of the image's own size is the image: the same figures.
    const CliRun own = RunCli({"checksum", "sample.bin"}, dir.path);
    const CliRun part = RunCli({"checksum", "sample.bin", "--device-bytes", "32768"}, dir.path);
    EXPECT_EQ(own.out, part.out);
    // Options that fit, and an image that cannot be read: a failure, not a usage error.
    const CliRun missing =
        RunCli({"checksum", "missing.bin", "--device-bytes", "65536", "--offset", "0x8000"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("quorvel-cli: cannot open image 'missing.bin': ", 0), 0u) << missing.err;
}

TEST(CliChecksum, ImagesOfAnySizeAndOnesThatCannotBeRead) {
    TempDir dir;
    WriteAll(dir.Path("empty.bin"), std::vector<std::uint8_t>{});
    WriteAll(dir.Path("one.bin"), std::vector<std::uint8_t>{0xA5});
    WriteAll(dir.Path("exact.bin"), test::Pattern(kImageSize));
    WriteAll(dir.Path("long.bin"), test::Pattern(40000, 7));
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path("folder")));
    WriteAll(dir.Path("無線.bin"), test::Pattern(kImageSize));
    std::map<std::string, Figures> reference;
    for (const char* name : {"empty.bin", "one.bin", "exact.bin", "long.bin"})
        reference[name] = Reference(dir.path, name);
    reference["無線.bin"] = reference["exact.bin"];
    ASSERT_EQ(reference["long.bin"].bytes, kImageSize);  // the reference reads as an image is read

    const struct {
        const char* name;
        std::vector<std::string> images;
        int status;
        std::vector<std::string> messages;          // each on standard error
        std::map<std::string, std::string> errors;  // image -> the reason it could not be read
    } cases[] = {
        {"empty file",
         {"empty.bin"},
         0,
         {"warning: 'empty.bin' holds 0 bytes, not 32768; the figures are of the bytes it holds"},
         {}},
        {"one byte", {"one.bin"}, 0, {"warning: 'one.bin' holds 1 bytes, not 32768"}, {}},
        {"exactly 32768 bytes", {"exact.bin"}, 0, {}, {}},
        {"longer file: its first 32768 bytes",
         {"long.bin"},
         0,
         {"warning: 'long.bin' holds 40000 bytes, not 32768; only its first 32768 are used"},
         {}},
        {"all four in order", {"exact.bin", "empty.bin", "long.bin", "one.bin"}, 0, {"'empty.bin' holds 0 bytes"}, {}},
        {"a name beyond ASCII, shown as given", {"無線.bin"}, 0, {}, {}},
        {"a missing file among good ones",
         {"one.bin", "missing.bin", "exact.bin"},
         1,
         {"cannot open image 'missing.bin': " + test::NoSuchFileText()},
         {{"missing.bin", test::NoSuchFileText()}}},
        {"a folder first, a missing file last",
         {"folder", "exact.bin", "gone.bin"},
         1,
         {"cannot open image 'folder': " + test::IsADirectoryText(), "cannot open image 'gone.bin'"},
         {{"folder", test::IsADirectoryText()}, {"gone.bin", test::NoSuchFileText()}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"checksum"};
        args.insert(args.end(), c.images.begin(), c.images.end());
        std::string lines;
        nlohmann::json objects = nlohmann::json::array();
        for (const std::string& image : c.images) {
            const auto error = c.errors.find(image);
            if (error != c.errors.end()) {
                objects.push_back({{"file", image}, {"error", error->second}});
            } else {
                lines += Line(image, reference[image]);
                objects.push_back(Object(image, reference[image]));
            }
        }

        const CliRun text = RunCli(args, dir.path);
        EXPECT_EQ(text.status, c.status) << c.name << ": " << text.err;
        EXPECT_EQ(text.out, lines) << c.name;
        if (c.messages.empty()) {
            EXPECT_EQ(text.err, "") << c.name;
        }
        for (const std::string& m : c.messages)
            EXPECT_NE(text.err.find(m), std::string::npos) << c.name << ": " << text.err;

        args.push_back("--json");
        const CliRun json = RunCli(args, dir.path);
        EXPECT_EQ(json.status, c.status) << c.name << " --json: " << json.err;
        EXPECT_EQ(json.err, text.err) << c.name << " --json";
        const nlohmann::json expected = {{"format", 1}, {"images", objects}};
        EXPECT_EQ(nlohmann::json::parse(json.out), expected) << c.name << " --json: " << json.out;
    }

    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } usage[] = {
        {"no image", {"checksum"}, "IMAGE is required"},
        {"--json with --sha256sum", {"checksum", "one.bin", "--json", "--sha256sum"}, "--json excludes --sha256sum"},
        {"unknown option", {"checksum", "one.bin", "--md5"}, "--md5"},
    };
    for (const auto& u : usage) {
        const CliRun run = RunCli(u.args, dir.path);
        EXPECT_EQ(run.status, 2) << u.name;
        EXPECT_EQ(run.out, "") << u.name;
        EXPECT_NE(run.err.find(u.message), std::string::npos) << u.name << ": " << run.err;
    }
}

// Our --sha256sum lines of names, in dir, against sha256sum's own for the
// same files, then read back by sha256sum -c, which must say checks (its
// output). Returns sha256sum's lines.
std::string ExpectSha256sumAgrees(const std::string& sha256sum, const std::string& dir,
                                  const std::vector<std::string>& names, const std::string& checks) {
    std::vector<std::string> args{"checksum", "--sha256sum"};
    args.insert(args.end(), names.begin(), names.end());
    const CliRun ours = RunCli(args, dir);
    EXPECT_EQ(ours.status, 0) << ours.err;
    const CliRun theirs = test::RunProgram(sha256sum, names, dir);
    EXPECT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_EQ(ours.out, theirs.out);
    WriteAll(dir + "/sums", ours.out);
    const CliRun check = test::RunProgram(sha256sum, {"-c", "sums"}, dir);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, checks);
    return theirs.out;
}

TEST(CliChecksum, Sha256sumFormIsSha256sumsOwnAndChecksOk) {
    QUORVEL_LINUX_ONLY(
        "sha256sum is a Linux program, and names with a line feed, a backslash or ESC are no Windows names "
        "(CliChecksum.Sha256sumFormOfPlainNames runs there)");
    TempDir dir;
    // sha256sum escapes a backslash, a line feed and a carriage return in a name.
    const std::vector<std::string> names = {"plain.bin", "two words.bin", "odd\\name\nwith\rbreaks.bin"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        WriteAll(dir.Path(names[i]), test::Pattern(i == 0 ? kImageSize : 1000 * i, static_cast<std::uint8_t>(i)));
    }
    const std::string theirs = ExpectSha256sumAgrees(kSha256sum, dir.path, names,
                                                     "plain.bin: OK\n"
                                                     "two words.bin: OK\n"
                                                     "\\odd\\\\name\\nwith\\rbreaks.bin: OK\n");

    // Other control bytes have no escape in sha256sum's form: that name gets no
    // line, the others still do.
    WriteAll(dir.Path("esc\x1b[2J.bin"), test::Pattern(10));
    const CliRun esc = RunCli({"checksum", "--sha256sum", "esc\x1b[2J.bin", "plain.bin"}, dir.path);
    EXPECT_EQ(esc.status, 1);
    EXPECT_EQ(esc.out, theirs.substr(0, theirs.find('\n') + 1));
    EXPECT_NE(esc.err.find("no sha256sum line for 'esc\\x1b[2J.bin'"), std::string::npos) << esc.err;
}

// The lines of plain names, on every system: the digest, two spaces and the
// name as given (sha256sum's form, which the test above holds to sha256sum's
// own lines).
TEST(CliChecksum, Sha256sumFormOfPlainNames) {
    TempDir dir;
    const std::vector<std::string> names = {"plain.bin", "two words.bin", "Küste 無線.bin"};
    std::vector<std::string> args{"checksum", "--sha256sum"};
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::vector<std::uint8_t> bytes = test::Pattern(1000 * (i + 1), static_cast<std::uint8_t>(i));
        WriteAll(dir.Path(names[i]), bytes);
        args.push_back(names[i]);
        expected += Sha256Hex(ComputeChecksums(bytes)) + "  " + names[i] + "\n";
    }
    const CliRun run = RunCli(args, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

// sha256sum -c hashes each file whole: a line of only the first 32,768 bytes
// (all an image read takes) fails it for any longer file. A file above the
// cap gets no line; the others still do.
TEST(CliChecksum, Sha256sumLinesOfFilesOfEveryLengthPassSha256sumCheck) {
    const std::string sha256sum = test::FindProgram("sha256sum");
    if (sha256sum.empty()) GTEST_SKIP() << "sha256sum is not on PATH";
    constexpr std::size_t kCap = std::size_t{8} << 20;
    TempDir dir;
    const struct {
        const char* name;
        std::size_t size;
    } files[] = {
        {"empty.bin", 0},         {"short.bin", 1000}, {"image.bin", kImageSize}, {"longer than an image.bin", 40000},
        {"at the cap.bin", kCap},
    };
    std::vector<std::string> names;
    std::string oks;
    for (const auto& f : files) {
        WriteAll(dir.Path(f.name), test::Pattern(f.size, static_cast<std::uint8_t>(f.size)));
        names.push_back(f.name);
        oks += std::string(f.name) + ": OK\n";
    }
    ExpectSha256sumAgrees(sha256sum, dir.path, names, oks);
    const CliRun longer = RunCli({"checksum", "--sha256sum", "longer than an image.bin"}, dir.path);
    EXPECT_NE(
        longer.err.find("'longer than an image.bin' holds 40000 bytes, not 32768; the line is of the bytes it holds"),
        std::string::npos)
        << longer.err;

    // Standard input is hashed whole too, and its line names "-".
    const std::vector<std::uint8_t> piped = test::Pattern(40000, 3);
    const std::string piped_text(piped.begin(), piped.end());
    const CliRun from_stdin =
        test::RunProgram(QUORVEL_CLI_PATH, {"checksum", "--sha256sum", "-"}, dir.path, piped_text);
    const CliRun theirs_stdin = test::RunProgram(sha256sum, {"-"}, dir.path, piped_text);
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, theirs_stdin.out);

    WriteAll(dir.Path("over.bin"), test::Pattern(kCap + 1));
    const CliRun over = RunCli({"checksum", "--sha256sum", "over.bin", "short.bin"}, dir.path);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, test::RunProgram(sha256sum, {"short.bin"}, dir.path).out);
    EXPECT_NE(over.err.find("no sha256sum line for 'over.bin': more than 8388608 bytes"), std::string::npos)
        << over.err;
}

TEST(CliChecksum, BuildVerbosePrintsTheChecksumLineOfWhatItSaved) {
    Bench bench;
    const std::string& dir = bench.dir.path;
    const CliRun quiet = RunCli({"build", "--plan", "plan.txt", "-o", "quiet.bin"}, dir);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    const CliRun verbose = RunCli({"build", "-v", "--plan", "plan.txt", "-o", "sample.bin"}, dir);
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(verbose.err, "");
    const CliRun checksum = RunCli({"checksum", "sample.bin"}, dir);
    ASSERT_EQ(checksum.status, 0) << checksum.err;
    EXPECT_EQ(verbose.out, checksum.out);
    EXPECT_EQ(verbose.out.rfind("sample.bin: bytes 32768, sum32 0x", 0), 0u) << verbose.out;

    // A build that saves nothing shows no figures.
    const CliRun failed = RunCli({"build", "--verbose", "--plan", "none.txt", "-o", "other.bin"}, dir);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
}

// Each checksum's plain and vector paths over lengths around the block sizes
// (16, 32 and 64 bytes; SHA-256's padding takes a second block from 56 bytes
// of a block on), from bytes that make every lane differ. The plain paths are
// held to Python's zlib and hashlib here; the vector ones, alone and in the
// one pass that computes all three, to the plain ones.
TEST(Checksum, EveryPathGivesThePlainFigures) {
    const std::size_t lengths[] = {0,  1,  15,  16,  17,  31,  32,  33,  55,  56,   57,    63,    64,    65,
                                   79, 80, 127, 128, 129, 191, 192, 255, 256, 1000, 32767, 32768, 32769, 65536 + 100};
    std::vector<std::uint8_t> all(65536 + 100);
    std::uint32_t x = 2463534242u;  // xorshift: every byte value, no pattern a block could hide
    for (std::uint8_t& b : all) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    const FastChecksums fast = FastChecksumsHere();
    if (!fast.sha256 || !fast.crc32) {
        std::printf("note: the processor lacks %s: those paths are the plain ones here\n",
                    !fast.sha256 ? "the SHA extensions" : "pclmulqdq");
    }
    std::string expected;
    if (!test::kOnWindows) {
        TempDir dir;
        WriteAll(dir.Path("bytes.bin"), all);
        std::string lengths_text;
        for (std::size_t n : lengths) lengths_text += std::to_string(n) + " ";
        const CliRun run = test::RunProgram(kPython,
                                            {"-c",
                                             "import sys, zlib, hashlib\n"
                                             "d = open('bytes.bin', 'rb').read()\n"
                                             "for n in map(int, sys.argv[1].split()):\n"
                                             "    print(n, sum(d[:n]) & 0xFFFFFFFF, zlib.crc32(d[:n]), "
                                             "hashlib.sha256(d[:n]).hexdigest())\n",
                                             lengths_text},
                                            dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        expected = run.out;
    }
    std::string plain_text;
    for (const std::size_t n : lengths) {
        const std::span<const std::uint8_t> bytes(all.data(), n);
        ByteChecksums plain;
        plain.sum32 = ByteSum(bytes, ChecksumPath::kPlain);
        plain.crc32 = Crc32(bytes, ChecksumPath::kPlain);
        Sha256(bytes, plain.sha256, ChecksumPath::kPlain);
        std::array<std::uint8_t, 32> vector_sha{};
        Sha256(bytes, vector_sha, ChecksumPath::kFast);
        EXPECT_EQ(ByteSum(bytes, ChecksumPath::kFast), plain.sum32) << n << " bytes";
        EXPECT_EQ(Crc32(bytes, ChecksumPath::kFast), plain.crc32) << n << " bytes";
        EXPECT_EQ(vector_sha, plain.sha256) << n << " bytes";
        // The figures of one pass over the bytes, where the processor has both.
        const ByteChecksums all = ComputeChecksums(bytes);
        EXPECT_EQ(std::tie(all.sum32, all.crc32, all.sha256), std::tie(plain.sum32, plain.crc32, plain.sha256))
            << n << " bytes, all at once";
        plain_text += std::to_string(n) + " " + std::to_string(plain.sum32) + " " + std::to_string(plain.crc32) + " " +
                      Sha256Hex(plain) + "\n";
    }
    if (!test::kOnWindows) {
        EXPECT_EQ(plain_text, expected);
    }
}

}  // namespace
}  // namespace quorvel
