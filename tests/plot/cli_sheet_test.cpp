// SPDX-License-Identifier: MIT
// report --format html, the production sheet, run as a process on real
// files: which format a command line gets, that the sheet's figures are the
// ones checksum and show print for the same image, its date, and the
// outputs it must refuse.
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "plot/production_sheet.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::CliRun;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd) {
    return test::RunProgram(QUORVEL_CLI_PATH, args, cwd);
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A scratch folder with the example image, sample.bin, built by quorvel-cli (the name plan.txt shows).
struct SheetBench {
    SheetBench() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"}) {
            WriteAll(dir.Path(name), test::ExampleText(name));
        }
        const CliRun build = RunCli({"build", "--plan", "plan.txt", "-o", "sample.bin"}, dir.path);
        EXPECT_EQ(build.status, 0) << build.err;
    }
    TempDir dir;
    test::ScopedEnv date{"SOURCE_DATE_EPOCH", "1766620800"};  // 2025-12-25
};

bool IsSheet(const std::string& text) { return text.rfind("<!DOCTYPE html>\n", 0) == 0; }

// --format chooses; without it a name ending .html or .htm (as build takes a
// plan named .csv) does; the text report stays the 12 lines it was.
TEST(CliSheet, FormatByOptionOrByTheOutputsName) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* output;  // nullptr: standard output
        bool html;
    } cases[] = {
        {"--format html to standard output", {"--format", "html"}, nullptr, true},
        {"--format html to '-'", {"--format", "html", "-o", "-"}, nullptr, true},
        {"a name ending .html", {"-o", "sheet.html"}, "sheet.html", true},
        {"a name ending .HTM", {"-o", "SHEET.HTM"}, "SHEET.HTM", true},
        {"--format html whatever the name", {"--format", "html", "-o", "sheet.txt"}, "sheet.txt", true},
        {"--format text over the name", {"--format", "text", "-o", "plan.html"}, "plan.html", false},
        {"no option, standard output", {}, nullptr, false},
        {"--format text", {"--format", "text"}, nullptr, false},
        {"a name ending .txt", {"-o", "radio.txt"}, "radio.txt", false},
        {"a name that only holds html", {"-o", "html"}, "html", false},
        {"a name ending .xhtml.txt", {"-o", "a.html.txt"}, "a.html.txt", false},
    };
    SheetBench bench;
    const std::string plan = test::ExampleText("plan.txt");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"report", "sample.bin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunCli(args, bench.dir.path);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        const std::string out = c.output ? Text(ReadAll(bench.dir.Path(c.output))) : run.out;
        if (c.output) {
            EXPECT_EQ(run.out, "") << c.name;
        }
        if (c.html) {
            EXPECT_TRUE(IsSheet(out)) << c.name;
        } else {
            EXPECT_EQ(out, plan) << c.name;  // byte for byte the report it always was
        }
    }
    const CliRun wrong = RunCli({"report", "sample.bin", "--format", "pdf"}, bench.dir.path);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("pdf"), std::string::npos) << wrong.err;
}

// The figures on the sheet are those checksum prints for the image and for
// the 64 KB part, and those show prints for each frequency.
TEST(CliSheet, FiguresAreThoseOfChecksumAndShow) {
    SheetBench bench;
    const CliRun sheet = RunCli({"report", "sample.bin", "--format", "html"}, bench.dir.path);
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    const std::string& page = sheet.out;
    auto cell = [](const std::string& text) { return "<td class=\"text\">" + text + "</td>"; };

    for (const bool in_part : {false, true}) {
        std::vector<std::string> args = {"checksum", "sample.bin", "--json"};
        if (in_part) args.insert(args.end(), {"--device-bytes", "65536", "--offset", "0x8000"});
        const CliRun sums = RunCli(args, bench.dir.path);
        ASSERT_EQ(sums.status, 0) << sums.err;
        const auto image = nlohmann::json::parse(sums.out)["images"][0];
        const std::string bytes = std::to_string(image["bytes"].get<std::uint64_t>());
        const std::string crc = image["crc32"].get<std::string>();
        char crc_hex[16];
        std::snprintf(crc_hex, sizeof crc_hex, "0x%08lX", std::stoul(crc, nullptr, 16));
        for (const std::string& figure : {bytes, image["sum16_hex"].get<std::string>(),
                                          image["sum32_hex"].get<std::string>(), std::string(crc_hex)}) {
            EXPECT_NE(page.find(cell(figure)), std::string::npos) << (in_part ? "part: " : "image: ") << figure;
        }
        if (!in_part) {
            EXPECT_NE(page.find(">" + image["sha256"].get<std::string>() + "<"), std::string::npos);
        }
    }
    // The figures the README gives for the example image.
    EXPECT_NE(page.find(cell("0x723C") + cell("0xF23C")), std::string::npos);

    const CliRun show = RunCli({"show", "sample.bin", "--format", "csv"}, bench.dir.path);
    ASSERT_EQ(show.status, 0) << show.err;
    // record,number,tx_mhz,rx_mhz,rc, then r,n,makes_mhz,off_hz,off_ppm,... of TX, then of RX; a row
    // of the sheet's table is the record, its RC, then wanted, makes, off Hz and ppm of TX and of RX.
    std::size_t rows = 0;
    for (std::size_t at = show.out.find('\n') + 1; at < show.out.size(); at = show.out.find('\n', at) + 1) {
        std::vector<std::string> cells;
        const std::string line = show.out.substr(at, show.out.find('\n', at) - at);
        for (std::size_t from = 0;;) {
            const std::size_t comma = line.find(',', from);
            cells.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        ASSERT_GE(cells.size(), 27u) << line;
        const std::string name = (cells[0] == "memory" ? "memory " : "tune-up ") + cells[1];
        std::string expected = "<td class=\"name\">" + name + "</td>" + cell(cells[4]);  // then the RC text
        for (const std::size_t side : {5u, 16u}) {
            const std::string wanted = cells[side == 5 ? 2 : 3];
            // show's CSV has nine decimals, the sheet six (no figure of the example ends in 500).
            char makes[32];
            std::snprintf(makes, sizeof makes, "%.6f", std::stod(cells[side + 2]));
            expected += cell(wanted) + "<td>" + std::string(makes) + "</td><td>" + cells[side + 3] + "</td><td>" +
                        cells[side + 4] + "</td>";
        }
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
        ++rows;
    }
    EXPECT_EQ(rows, 16u);
}

// The date is today's, or SOURCE_DATE_EPOCH's, which makes the sheet again
// byte for byte; a value that is no time is refused naming it.
TEST(CliSheet, DatedTodayOrBySourceDateEpoch) {
    SheetBench bench;
    struct Case {
        const char* value;
        const char* day;  // nullptr: refused; "" today
    } cases[] = {
        {"1766620800", "2025-12-25"},
        {"0", "1970-01-01"},
        {"253402300799", "9999-12-31"},
        {"", ""},
        {"12x", nullptr},
        {"-5", nullptr},
        {" 5", nullptr},
        {"1.5", nullptr},
        {"253402300800", nullptr},
        {"99999999999999999999", nullptr},
    };
    for (const Case& c : cases) {
        const test::ScopedEnv env("SOURCE_DATE_EPOCH", c.value);
        const std::string before = plot::DateText(std::time(nullptr));
        const CliRun run = RunCli({"report", "sample.bin", "--format", "html"}, bench.dir.path);
        const std::string after = plot::DateText(std::time(nullptr));
        if (!c.day) {
            EXPECT_EQ(run.status, 1) << c.value;
            EXPECT_EQ(run.out, "") << c.value;
            EXPECT_NE(run.err.find("quorvel-cli: SOURCE_DATE_EPOCH '" + std::string(c.value) + "' is not a time"),
                      std::string::npos)
                << run.err;
            continue;
        }
        ASSERT_EQ(run.status, 0) << c.value << ": " << run.err;
        if (*c.day) {
            EXPECT_NE(run.out.find(">" + std::string(c.day) + "<"), std::string::npos) << c.value;
            EXPECT_EQ(RunCli({"report", "sample.bin", "--format", "html"}, bench.dir.path).out, run.out);
        } else {
            EXPECT_TRUE(run.out.find(">" + before + "<") != std::string::npos ||
                        run.out.find(">" + after + "<") != std::string::npos)
                << before;
        }
    }
    // The text report takes no date, so a wrong one does not stop it.
    const test::ScopedEnv wrong("SOURCE_DATE_EPOCH", "soon");
    EXPECT_EQ(RunCli({"report", "sample.bin"}, bench.dir.path).status, 0);
}

// The sheet is written as every output is: never over its image, standard
// output checked, a failed write said with the system's reason.
TEST(CliSheet, OutputsThatAreRefused) {
    SheetBench bench;
    const auto image = ReadAll(bench.dir.Path("sample.bin"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {"onto its image", {"report", "sample.bin", "--format", "html", "-o", "sample.bin"}, "sample.bin"},
        {"into a folder that is not there",
         {"report", "sample.bin", "-o", "no-such-folder/sheet.html"},
         "cannot write production sheet 'no-such-folder/sheet.html'"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(c.args, bench.dir.path);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(ReadAll(bench.dir.Path("sample.bin")), image) << c.name;
    }
    const test::Descriptor full = test::Descriptor::FullOutput();
    const CliRun run = test::RunProgram(QUORVEL_CLI_PATH, {"report", "sample.bin", "--format", "html"}, bench.dir.path,
                                        test::Redirect{test::kPiped, full.fd});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quorvel
