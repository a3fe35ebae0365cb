// SPDX-License-Identifier: MIT
// diff and verify --against on read-backs with a fault: the diagnosis in
// text and JSON, past the image's 32 KB, and the master's own trouble.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "readback_fixtures.hpp"

namespace quorvel {
namespace {

using test::AddressStuck;
using test::Bytes;
using test::Master;
using test::Placed;

test::CliRun Cli(const std::vector<std::string>& args, const std::string& cwd) {
    return test::RunProgram(QUORVEL_CLI_PATH, args, cwd);
}

struct Bench {
    Bench() {
        test::WriteAll(dir.Path("master.bin"), Master());
        test::WriteAll(dir.Path("a14.bin"), AddressStuck(Master(), 0x4000, 0));
        test::WriteAll(dir.Path("dump.bin"), Placed(Master(), 0x10000, 0x8000, 0, kImageSize));
    }
    test::TempDir dir;
};

TEST(CliReadback, DiffNamesTheFaultAfterTheRegions) {
    Bench b;
    const test::CliRun text = Cli({"diff", "master.bin", "a14.bin"}, b.dir.path);
    EXPECT_EQ(text.status, 1) << text.err;
    ASSERT_GE(text.out.size(), 1u);
    const std::string last = text.out.substr(text.out.rfind('\n', text.out.size() - 2) + 1);
    EXPECT_EQ(last.rfind("diagnosis: address line A14 stuck at 0: ", 0), 0u) << text.out;
    EXPECT_EQ(text.out.find("diagnosis:"), text.out.rfind("diagnosis:")) << "one diagnosis line\n" << text.out;

    // A 64 KB dump: past the image's size is read, the size still told.
    const test::CliRun json = Cli({"diff", "master.bin", "dump.bin", "--json"}, b.dir.path);
    EXPECT_EQ(json.status, 1) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["changes"][0], (nlohmann::json{{"kind", "size"}, {"a", 32768}, {"b", 65536}}));
    const nlohmann::json offset{{"kind", "offset"}, {"offset", 32768}, {"whole", true}, {"first", 0}, {"last", 32767}};
    EXPECT_EQ(doc["diagnosis"], nlohmann::json::array({offset}));

    // Through a pipe too, and nothing diagnosed where nothing differs.
    const Bytes dump = test::ReadAll(b.dir.Path("dump.bin"));
    const test::CliRun piped = test::RunProgram(QUORVEL_CLI_PATH, {"diff", "master.bin", "-"}, b.dir.path,
                                                std::string(dump.begin(), dump.end()));
    EXPECT_NE(piped.out.find("diagnosis: offset 0x8000: the whole master is at 0x8000..0xFFFF of the read-back\n"),
              std::string::npos)
        << piped.out << piped.err;
    const test::CliRun same = Cli({"diff", "master.bin", "master.bin", "--json"}, b.dir.path);
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(nlohmann::json::parse(same.out)["diagnosis"], nlohmann::json::array());
}

TEST(CliReadback, VerifyAgainstAMaster) {
    Bench b;
    const test::CliRun good = Cli({"verify", "--against", "master.bin", "master.bin"}, b.dir.path);
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_EQ(good.out.substr(0, good.out.find('\n')),
              "master.bin: OK (tables, texts and tails match the plan it carries; the master 'master.bin' byte "
              "for byte)");

    // Each image is reported; the dump's offset is found past its first 32 KB.
    const test::CliRun json =
        Cli({"verify", "--against", "master.bin", "a14.bin", "dump.bin", "master.bin", "--json"}, b.dir.path);
    EXPECT_EQ(json.status, 1) << json.err;
    const auto images = nlohmann::json::parse(json.out)["images"];
    ASSERT_EQ(images.size(), 3u);
    auto kinds = [](const nlohmann::json& image) {
        std::vector<std::string> out;
        for (const auto& f : image["findings"]) out.push_back(f["kind"]);
        return out;
    };
    const auto a14 = images[0]["findings"];
    ASSERT_GE(a14.size(), 2u);
    EXPECT_EQ(a14[a14.size() - 2]["kind"], "master");
    EXPECT_EQ(a14[a14.size() - 2]["file"], "master.bin");
    EXPECT_EQ(a14.back(),
              (nlohmann::json{
                  {"kind", "address_line"}, {"line", 14}, {"level", 0}, {"count", a14[a14.size() - 2]["count"]}}));
    const auto dump = kinds(images[1]);
    EXPECT_EQ(dump.front(), "size");
    EXPECT_EQ(dump.back(), "offset");
    EXPECT_TRUE(kinds(images[2]).empty());

    // A master that cannot be read is trouble before any image.
    const test::CliRun missing = Cli({"verify", "--against", "none.bin", "master.bin"}, b.dir.path);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("cannot open image 'none.bin'"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("no image checked"), std::string::npos) << missing.err;
    // Standard output appended to the master is refused before anything is read.
    const std::string master = b.dir.Path("master.bin");
    std::FILE* out = std::fopen(master.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    test::Redirect onto_master;
    onto_master.out = fileno(out);
    const test::CliRun onto =
        test::RunProgram(QUORVEL_CLI_PATH, {"verify", "--against", "master.bin", "a14.bin"}, b.dir.path, onto_master);
    std::fclose(out);
    EXPECT_EQ(onto.status, 2);
    EXPECT_NE(onto.err.find("image 'master.bin'; nothing was written"), std::string::npos) << onto.err;
    EXPECT_EQ(test::ReadAll(master), Master());
    const test::CliRun twice = Cli({"verify", "--against", "-", "-"}, b.dir.path);
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("standard input ('-') can be read only once"), std::string::npos) << twice.err;
}

}  // namespace
}  // namespace quorvel
