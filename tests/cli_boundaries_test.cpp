// SPDX-License-Identifier: MIT
// quorvel-cli tried as a careless or hostile user would: outputs that are
// inputs, inputs that are FIFOs, devices or endless, standard output that
// cannot be written, read errors, and texts that would steer a terminal.
// Every row runs the real program in a scratch folder and must end at once
// with the status and message given; after every row the inputs are as they
// were and no stray file is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "cli_reasons.hpp"
#include "image/layout.hpp"
#include "file_test_support.hpp"
#include "test_support.hpp"

namespace quorvel {
namespace {

using test::ListDir;
using test::ReadAll;
using test::WriteAll;
using Names = std::vector<std::string>;

// The examples and an image built from them, in a scratch folder.
struct Workshop {
    Workshop() {
        for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"}) {
            WriteAll(dir.Path(name), test::ExampleText(name));
        }
        EXPECT_EQ(Run({"build", "--plan", "plan.txt", "-o", "sample.bin"}).status, 0);
        // A code image that is a device every program has: /dev/zero, and
        // on Windows NUL.
        WriteAll(dir.Path("zero.ini"), "MODEM=modem.bin\nTUNEUP=/dev/zero\n");
        WriteAll(dir.Path("nul.ini"), "MODEM=modem.bin\nTUNEUP=NUL\n");
        // A link to a code image and a FIFO nobody writes to, where the tests
        // can make them (not on Windows).
        EXPECT_EQ(test::MakeSymlink("tuneup.bin", dir.Path("alias.bin")), !test::kOnWindows);
        EXPECT_EQ(test::MakeFifo(dir.Path("fifo")), !test::kOnWindows);
        WriteAll(dir.Path("fifo.ini"), "MODEM=fifo\nTUNEUP=tuneup.bin\n");
        for (const std::string& name : ListDir(dir.path)) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.Path(name), ec)))
                before[name] = ReadAll(dir.Path(name));
        }
        names = ListDir(dir.path);
    }
    test::CliRun Run(const std::vector<std::string>& args, const test::Redirect& redirect = {},
                     const std::string& input = "") {
        return test::RunProgram(QUORVEL_CLI_PATH, args, dir.path, redirect, input);
    }
    // Every file as it was, and nothing more in the folder than allowed.
    void ExpectUntouched(const Names& allowed = {}) {
        for (const auto& [name, bytes] : before) EXPECT_EQ(ReadAll(dir.Path(name)), bytes) << name << " changed";
        Names expected = names;
        for (const std::string& name : allowed) {
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListDir(dir.path), expected);
    }
    test::TempDir dir;
    std::map<std::string, std::vector<std::uint8_t>> before;
    Names names;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;  // a part of standard error ("" for none)
};

void RunRows(const std::vector<Row>& rows, const std::function<test::Redirect()>& redirect = {}) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Workshop shop;
        const test::CliRun run = shop.Run(row.args, redirect ? redirect() : test::Redirect{});
        ASSERT_NE(run.status, test::kHung) << "quorvel-cli hung";
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_TRUE(Has(run.err, row.message)) << run.err;
        shop.ExpectUntouched();
    }
}

// An output that is one of the command's inputs, under any name, is refused.
TEST(CliBoundaries, AnOutputThatIsAnInputIsRefused) {
    const char* kSame = "; nothing was written";
    std::vector<Row> rows = {
        {"ReportOverItsImage",
         {"report", "sample.bin", "-o", "sample.bin"},
         1,
         "cannot write report 'sample.bin': it is the same file as the image 'sample.bin'; nothing was written"},
        {"ExportOverItsImage",
         {"export", "sample.bin", "--format", "ihex", "-o", "sample.bin"},
         1,
         "cannot write 'sample.bin': it is the same file as the image 'sample.bin'"},
        {"PlotOverItsImage",
         {"plot", "sample.bin", "--format", "svg", "-o", "sample.bin"},
         1,
         "cannot write 'sample.bin': it is the same file as the image 'sample.bin'"},
        {"BuildOverItsPlan",
         {"build", "--plan", "plan.txt", "-o", "plan.txt"},
         1,
         "cannot save 'plan.txt': it is the same file as the plan 'plan.txt'"},
        {"BuildOverTheConfiguration",
         {"build", "--plan", "plan.txt", "-o", "QUORVEL.ini"},
         1,
         "it is the same file as the configuration file 'QUORVEL.ini'"},
        {"BuildOverTheModemCode",
         {"build", "--plan", "plan.txt", "-o", "modem.bin"},
         1,
         "it is the same file as the modem code image 'modem.bin'"},
        {"BuildOverTheTuneupCode",
         {"build", "--plan", "plan.txt", "-o", "tuneup.bin"},
         1,
         "it is the same file as the tune-up code image 'tuneup.bin'"},
        {"BuildOverTheSameFileByAnotherPath", {"build", "--plan", "plan.txt", "-o", "./plan.txt"}, 1, kSame},
    };
    const std::vector<Row> posix_rows = {
        {"BuildOverASymlinkToACodeImage",
         {"build", "--plan", "plan.txt", "-o", "alias.bin"},
         1,
         "cannot save 'alias.bin': it is the same file as the tune-up code image 'tuneup.bin'"},
    };
    // Windows names: either separator, and any case, reach the same file.
    const std::vector<Row> windows_rows = {
        {"BuildOverThePlanWithABackslash", {"build", "--plan", "plan.txt", "-o", ".\\plan.txt"}, 1, kSame},
        {"BuildOverThePlanInCapitals",
         {"build", "--plan", "plan.txt", "-o", "PLAN.TXT"},
         1,
         "cannot save 'PLAN.TXT': it is the same file as the plan 'plan.txt'"},
    };
    const std::vector<Row>& system_rows = QUORVEL_POSIX_OR_WINDOWS(posix_rows, windows_rows);
    rows.insert(rows.end() - 1, system_rows.begin(), system_rows.end());
    RunRows(rows);
    // Standard input that is the output file.
    Workshop shop;
    const test::Descriptor plan = test::Descriptor::ToRead(shop.dir.Path("plan.txt"));
    const test::CliRun run = shop.Run({"build", "--plan", "-", "-o", "plan.txt"}, {plan.fd, test::kPiped});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "cannot save 'plan.txt': it is the same file as the plan 'standard input'")) << run.err;
    shop.ExpectUntouched();
}

// Every input may be a FIFO nobody writes to, a device or an endless stream:
// each is refused at once, with what it is or the cap it passed.
TEST(CliBoundaries, InputsThatAreNoFilesOrNeverEndAreRefused) {
    const char* kDevice = "it is a character device, not a regular file";
    const char* kCap = "more than 1048576 bytes, the most a plan may hold";
    const std::string directory = test::IsADirectoryText();
    const char* kNoWriter = "it is a FIFO (named pipe) that nobody is writing to";
    const std::vector<Row> posix_rows = {
        {"PlanFifo", {"build", "--plan", "fifo", "-o", "out.bin"}, 1, kNoWriter},
        {"ConfigurationFifo", {"build", "--plan", "plan.txt", "--config", "fifo", "-o", "out.bin"}, 1, kNoWriter},
        {"CodeImageFifo", {"build", "--plan", "plan.txt", "--config", "fifo.ini", "-o", "out.bin"}, 1, kNoWriter},
        {"ReportFifo", {"report", "fifo"}, 1, kNoWriter},
        {"VerifyFifo", {"verify", "fifo"}, 2, kNoWriter},  // trouble, as cmp says it
        {"ShowFifo", {"show", "fifo"}, 1, kNoWriter},
        {"DiffFifo", {"diff", "sample.bin", "fifo"}, 2, kNoWriter},
        {"ExportFifo", {"export", "fifo", "--format", "srec", "-o", "out.s19"}, 1, kNoWriter},
        {"PlotFifo", {"plot", "fifo", "-o", "out.svg"}, 1, kNoWriter},
        {"PlotDevZero", {"plot", "/dev/zero", "-o", "out.png"}, 1, kDevice},
        {"PlanDevZero", {"build", "--plan", "/dev/zero", "-o", "out.bin"}, 1, kDevice},
        {"ConfigurationDevZero", {"build", "--plan", "plan.txt", "--config", "/dev/zero", "-o", "out.bin"}, 1, kDevice},
        {"CodeImageDevZero", {"build", "--plan", "plan.txt", "--config", "zero.ini", "-o", "out.bin"}, 1, kDevice},
        {"ImageDevUrandom", {"show", "/dev/urandom"}, 1, "it is a character device"},
        {"ImageDirectory", {"verify", "."}, 2, directory.c_str()},
    };
    // No FIFOs or /dev files on Windows: the NUL device stands for the devices.
    const std::vector<Row> windows_rows = {
        {"PlanNul", {"build", "--plan", "NUL", "-o", "out.bin"}, 1, kDevice},
        {"ConfigurationNul", {"build", "--plan", "plan.txt", "--config", "NUL", "-o", "out.bin"}, 1, kDevice},
        {"CodeImageNul", {"build", "--plan", "plan.txt", "--config", "nul.ini", "-o", "out.bin"}, 1, kDevice},
        {"ImageNul", {"show", "NUL"}, 1, kDevice},
        {"ImageNulInAFolder", {"report", ".\\nul"}, 1, kDevice},
        {"PlotNul", {"plot", "NUL", "-o", "out.svg"}, 1, kDevice},
        {"ImageDirectory", {"verify", "."}, 2, directory.c_str()},
    };
    RunRows(QUORVEL_POSIX_OR_WINDOWS(posix_rows, windows_rows));
    // An endless standard input: a device; on Windows, which has no endless
    // one, a pipe that holds more than the cap.
    struct Endless {
        const char* name;
        const char* device;  // nullptr: input goes through the pipe
        std::string input;
    };
    const std::vector<Endless> posix_inputs = {{"/dev/zero", "/dev/zero", ""}, {"/dev/urandom", "/dev/urandom", ""}};
    const std::vector<Endless> windows_inputs = {
        {"a pipe of more than the cap", nullptr, std::string((1 << 20) + 1, ' ')}};
    for (const Endless& in : QUORVEL_POSIX_OR_WINDOWS(posix_inputs, windows_inputs)) {
        SCOPED_TRACE(std::string("standard input from ") + in.name);
        Workshop shop;
        const test::Descriptor device = in.device ? test::Descriptor::ToRead(in.device) : test::Descriptor{};
        const test::CliRun run = shop.Run({"build", "--plan", "-", "-o", "out.bin"},
                                          {in.device ? device.fd : test::kPiped, test::kPiped}, in.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.err, kCap)) << run.err;
        shop.ExpectUntouched();
    }
    {
        SCOPED_TRACE("a sparse 4 GB plan");
        Workshop shop;
        std::filesystem::resize_file(shop.dir.Path("plan.txt"), std::uintmax_t{4} << 30);
        const test::CliRun run = shop.Run({"build", "--plan", "plan.txt", "-o", "out.bin"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.err, "cannot read plan 'plan.txt': " + std::string(kCap))) << run.err;
        EXPECT_EQ(ListDir(shop.dir.path), shop.names);
    }
}

// Pipes that do carry data are inputs as any file: a FIFO with a writer and
// the /dev/fd/N of a process substitution build the same image as the file.
TEST(CliBoundaries, AFedFifoIsReadLikeItsFile) {
    QUORVEL_LINUX_ONLY(
        "FIFOs and /dev/fd/N; on Windows a pipe is read as standard input only "
        "(CliBuild.PlanFromStandardInputAndConfigElsewhere)");
    Workshop shop;
    const std::string plan = test::ExampleText("plan.txt");
    const std::string fifo = shop.dir.Path("fifo");
    ASSERT_TRUE(std::filesystem::remove(fifo));
    {
        const test::PipeByName fed(fifo, std::vector<std::uint8_t>(plan.begin(), plan.end()));
        ASSERT_TRUE(fed.ok());
        const test::CliRun run = shop.Run({"build", "--plan", "fifo", "-o", "out.bin"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadAll(shop.dir.Path("out.bin")), ReadAll(shop.dir.Path("sample.bin")));
    }

    // The child gets the pipe as descriptor 0 and names it as /dev/fd/0.
    const test::Descriptor piped = test::Descriptor::PipeHolding(plan);
    ASSERT_GE(piped.fd, 0);
    const test::CliRun sub = shop.Run({"build", "--plan", "/dev/fd/0", "-o", "sub.bin"}, {piped.fd, test::kPiped});
    EXPECT_EQ(sub.status, 0) << sub.err;
    EXPECT_EQ(ReadAll(shop.dir.Path("sub.bin")), ReadAll(shop.dir.Path("sample.bin")));
    shop.ExpectUntouched({"out.bin", "sub.bin"});
}

// A standard output that is full or closed fails the command with a message,
// for every command that prints (verify and diff with 2, trouble, as cmp
// does); one that prints nothing is not troubled. Windows has no /dev/full:
// there the full one is a pipe whose reader has gone (as when "| more" is
// quit), which fails the write where POSIX would send SIGPIPE.
TEST(CliBoundaries, StandardOutputThatCannotBeWrittenFailsTheCommand) {
    const std::vector<std::vector<std::string>> printing = {
        {"show", "sample.bin"},
        {"show", "sample.bin", "--format", "csv"},
        {"verify", "sample.bin"},
        {"verify", "sample.bin", "--json"},
        {"diff", "sample.bin", "sample.bin"},
        {"dividers", "29.000"},
        {"report", "sample.bin"},
        // A whole image or export goes out in one write, whose reason is kept.
        {"build", "--plan", "plan.txt", "-o", "-"},
        {"export", "sample.bin", "--format", "srec", "-o", "-"},
        {"plot", "sample.bin", "-o", "-"},
        {"report", "sample.bin", "--format", "html"},
        {"--help"},
        {"--version"},
        {"build", "--help"},
    };
    for (const bool closed : {false, true}) {
        for (const auto& args : printing) {
            SCOPED_TRACE((closed ? "closed: " : "/dev/full: ") + args[0] + " " + (args.size() > 1 ? args[1] : ""));
            Workshop shop;
            const test::Descriptor full = test::Descriptor::FullOutput();
            ASSERT_GE(full.fd, 0);
            const test::CliRun run = shop.Run(args, {test::kPiped, closed ? test::kClosed : full.fd});
            EXPECT_EQ(run.status, args[0] == "verify" || args[0] == "diff" ? 2 : 1) << run.err;
            EXPECT_TRUE(Has(run.err, "quorvel-cli: cannot write to standard output")) << run.err;
            // Why a write to /dev/full fails (the broken pipe's reason on
            // Windows is the C runtime's, not held to anything).
            if (!closed && args[0] != "--version" && !test::kOnWindows) {
                EXPECT_TRUE(Has(run.err, "No space left on device")) << run.err;
            }
            shop.ExpectUntouched();
        }
    }
    Workshop shop;
    const test::CliRun run = shop.Run({"build", "--plan", "plan.txt", "-o", "out.bin"}, {test::kPiped, test::kClosed});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(shop.dir.Path("out.bin")), ReadAll(shop.dir.Path("sample.bin")));
}

// A read that fails in the middle of the plan fails the build: the plan read
// so far is never built. The master side of a pseudo-terminal reads its data,
// then EIO once the other side has closed.
TEST(CliBoundaries, AReadErrorInThePlanFailsTheBuild) {
    QUORVEL_LINUX_ONLY(
        "a pseudo-terminal's EIO; the Windows file layer's read errors are made through its fault seam "
        "(fault_injection_test)");
    Workshop shop;
    std::string plan = test::ExampleText("plan.txt");
    plan.resize(plan.rfind("100\n"));  // tune-up 7 would read 29. instead of 29.100
    const test::Descriptor failing = test::Descriptor::ReadErrorAfter(plan);
    ASSERT_GE(failing.fd, 0);
    const test::CliRun run = shop.Run({"build", "--plan", "-", "-o", "out.bin"}, {failing.fd, test::kPiped});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "cannot read plan 'standard input': Input/output error")) << run.err;
    shop.ExpectUntouched();
}

// Texts from an image (and file names) reach the terminal with their control
// bytes escaped, in every command and format: no ESC, BEL, CR or C1 byte of
// the image gets through.
TEST(CliBoundaries, ControlBytesFromAnImageAreEscaped) {
    Workshop shop;
    std::vector<std::uint8_t> image = ReadAll(shop.dir.Path("sample.bin"));
    const std::string title = "\x1b]0;X\a\r";  // a window title, then back to the line's start
    const std::string csi =
        "\x9b"
        "2J";  // an 8-bit screen clear
    std::copy(title.begin(), title.end(), image.begin() + TextSlotOffset(kModemHalf, 0, kTxSlot));
    std::copy(csi.begin(), csi.end() + 1, image.begin() + TextSlotOffset(kModemHalf, 1, kRxSlot));
    WriteAll(shop.dir.Path("forged.bin"), image);
    struct Case {
        std::vector<std::string> args;
        std::string shows;  // what must appear in place of the bytes
    };
    std::vector<Case> cases = {
        {{"show", "forged.bin"}, "\\x1b]0;X\\x07\\x0d"},
        {{"show", "forged.bin", "--format", "csv"}, "\\x9b2J"},
        {{"show", "forged.bin", "--format", "json"}, "\\u001b]0;X\\u0007\\r"},
        // A text that is not UTF-8 reads as Latin-1: the C1 byte is U+009B.
        {{"show", "forged.bin", "--format", "json"}, "\\u009b2J"},
        {{"diff", "sample.bin", "forged.bin"}, "\\x1b]0;X\\x07\\x0d"},
        {{"verify", "forged.bin"}, "\\x1b]0;X\\x07\\x0d"},
        {{"report", "forged.bin"}, "?]0;X??"},
    };
    // A file name with a line feed, where there can be one: a Windows name
    // holds no control character.
    if (!test::kOnWindows) {
        WriteAll(shop.dir.Path("bad\nname.bin"), ReadAll(shop.dir.Path("sample.bin")));
        cases.insert(cases.end() - 1, {{"verify", "bad\nname.bin"}, "bad\\x0aname.bin: OK"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args.back() : ""));
        const test::CliRun run = shop.Run(c.args);
        ASSERT_NE(run.status, test::kHung);
        EXPECT_TRUE(Has(run.out, c.shows)) << run.out;
        for (const std::string* stream : {&run.out, &run.err}) {
            for (const char ch : *stream) {
                const auto b = static_cast<unsigned char>(ch);
                EXPECT_FALSE((b < 0x20 && b != '\n') || b == 0x7F || (b >= 0x80 && b < 0xA0))
                    << "byte " << int(b) << " reached the terminal: " << *stream;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
