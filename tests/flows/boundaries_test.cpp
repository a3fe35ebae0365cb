// SPDX-License-Identifier: MIT
// The editor's file boundaries on real files: which outputs Save As, Save and
// Print to File refuse, which inputs Open and New refuse, and that a refusal
// leaves every file and the document as they were.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/menu_commands.hpp"
#include "fed_fifo.hpp"
#include "files/report.hpp"
#include "flow_support.hpp"

namespace quorvel::flows {
namespace {

using platform::kIdOk;
using platform::kIdYes;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// ---- file calls whose reads of one file fail half way -----------------------
// The first read of the file named g_faulty gets at most g_first_read bytes,
// every later one fails with EIO, as on a failing disk or a lost network mount.

std::string g_faulty;
std::size_t g_first_read = 0;
int g_faulty_fd = -1;
int g_faulty_reads = 0;

int HalfwayOpen(const char* path, int flags, mode_t mode) {
    const int fd = PosixFileOps().open(path, flags, mode);
    if (fd >= 0 && NamePart(path) == g_faulty) {
        g_faulty_fd = fd;
        g_faulty_reads = 0;
    }
    return fd;
}

ssize_t HalfwayRead(int fd, void* buf, std::size_t n) {
    if (fd != g_faulty_fd) return PosixFileOps().read(fd, buf, n);
    if (g_faulty_reads++ == 0) return PosixFileOps().read(fd, buf, std::min(n, g_first_read));
    errno = EIO;
    return -1;
}

int HalfwayClose(int fd) {
    if (fd == g_faulty_fd) g_faulty_fd = -1;
    return PosixFileOps().close(fd);
}

FileOps HalfwayReadError(const std::string& name, std::size_t first_read) {
    g_faulty = name;
    g_first_read = first_read;
    g_faulty_fd = -1;
    FileOps ops = PosixFileOps();
    ops.open = HalfwayOpen;
    ops.read = HalfwayRead;
    ops.close = HalfwayClose;
    return ops;
}

std::string Box(const std::string& text, const std::string& caption, const char* style, int answer = 1) {
    return "MessageBox '" + text + "' caption '" + caption + "' style " + style + " -> " + std::to_string(answer);
}
const std::string kQuitYes = Box(app::kQuitQuestion, "", "0x0024", kIdYes);

// What a session left behind, in a form a child process can hand back.
struct Outcome {
    int modified = -1;
    std::size_t dialogs = 0;  // Frequency Selection dialogs shown
    Names boxes;              // the message boxes, as the transcript has them
    Names problems;           // what the script did not foresee
};

class BoundaryTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        radio = SavedSample("radio.bin");
        radio_bytes = test::ReadAll(radio);
        // Other code images than radio.bin was built with: a rebuilt image
        // differs from the file, so a save shows in its bytes.
        test::WriteAll(dir.Path("modem.bin"), test::Pattern(8192, 41));
    }

    // The bytes of these files of the folder now.
    std::map<std::string, Bytes> Contents(const Names& names) {
        std::map<std::string, Bytes> contents;
        for (const std::string& name : names) contents[name] = test::ReadAll(dir.Path(name));
        return contents;
    }

    void ExpectUnchanged(const std::map<std::string, Bytes>& before, const std::string& row) {
        for (const auto& [name, bytes] : before) EXPECT_EQ(test::ReadAll(dir.Path(name)), bytes) << row << ": " << name;
    }

    // Starts the program afresh in the folder with this script.
    Outcome RunScript(sc::Script s, const FileOps& ops = PosixFileOps()) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        app->file_ops = ops;
        if (::chdir(dir.path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir.path;
        script() = std::move(s);
        Outcome outcome;
        if (Run() != 0) outcome.problems.push_back("exit code not 0");
        outcome.modified = app->doc.modified;
        outcome.dialogs = sc::Dialogs().size();
        outcome.boxes = sc::Calls("MessageBox");
        outcome.problems.insert(outcome.problems.end(), sc::Problems().begin(), sc::Problems().end());
        sc::Reset();  // handed back: the fixture's end has nothing more to find
        return outcome;
    }

    // Runs RunScript in a child that has given up root for the user nobody,
    // so that file permissions hold for it.
    Outcome RunScriptAsNobody(const sc::Script& s) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The modified flag, then the boxes and problems, each after a NUL.
            const std::string nul(1, '\0');
            std::string out;
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                out = "-1" + nul + "problem: could not switch to the user nobody";
            } else {
                const Outcome o = RunScript(s);
                out = std::to_string(o.modified);
                for (const std::string& line : o.boxes) out += nul + line;
                for (const std::string& line : o.problems) out += nul + "problem: " + line;
            }
            const bool written = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        std::string in;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) in.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        Outcome o;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) o.problems.push_back("the child failed");
        std::size_t start = 0;
        for (bool first = true; start <= in.size(); first = false) {
            const std::size_t end = std::min(in.find('\0', start), in.size());
            const std::string part = in.substr(start, end - start);
            if (first) {
                o.modified = part.empty() ? -1 : std::stoi(part);
            } else if (part.rfind("problem: ", 0) == 0) {
                o.problems.push_back(part.substr(9));
            } else {
                o.boxes.push_back(part);
            }
            start = end + 1;
        }
        return o;
    }

    // Open radio.bin with Update FPGA ticked (the code images are loaded and
    // the document is modified), then the command with the chooser answering
    // target, then Exit.
    sc::Script OpenThen(std::vector<int> commands, const std::string& target, std::deque<int> answers) {
        sc::Script s;
        s.actions = {sc::Menu(kCmdOpen)};
        for (int command : commands) s.actions.push_back(sc::Menu(command));
        s.actions.push_back(sc::Menu(kCmdExit));
        s.choosers = {sc::Pick(radio), sc::Pick(target)};
        s.dialogs = {{sc::Tick(kUpdateFpgaBox, true), sc::Press(platform::kIdOk)}};
        s.answers = std::move(answers);
        return s;
    }

    std::string radio;
    Bytes radio_bytes;
};

// Save As, then Save under the name Save As gave the document: neither may
// replace one of the files the image was made from.
TEST_F(BoundaryTest, SaveAsAndSaveRefuseTheConfigurationAndTheCodeImages) {
    ASSERT_EQ(::symlink("tuneup.bin", dir.Path("tuneup-link.bin").c_str()), 0);
    ASSERT_EQ(::link(dir.Path("QUORVEL.ini").c_str(), dir.Path("config-link.ini").c_str()), 0);
    const std::string read_only = dir.Path("readonly.bin");
    test::WriteAll(read_only, test::Pattern(100, 5));
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // For nobody: a folder it may write in, a file it owns; only the mode refuses.
        ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
        ASSERT_EQ(::chown(read_only.c_str(), 65534, 65534), 0);
    }
    const Names kept = {"QUORVEL.ini", "modem.bin", "tuneup.bin", "readonly.bin"};
    const auto before = Contents(kept);
    const Names folder = {"QUORVEL.ini",  "config-link.ini", "modem.bin", "radio.bin",
                          "readonly.bin", "tuneup-link.bin", "tuneup.bin"};
    auto same = [](const char* what, const char* name) {
        return std::string("it is the same file as the ") + what + " '" + name + "'; nothing was written";
    };
    const struct {
        const char* name;
        std::string target;
        std::string refusal;  // the reason shown; empty: saved
        bool as_nobody;
    } rows[] = {
        {"the configuration file", dir.Path("QUORVEL.ini"), same("configuration file", "QUORVEL.ini"), false},
        {"the modem code image", dir.Path("modem.bin"), same("modem code image", "modem.bin"), false},
        {"the tune-up code image", dir.Path("tuneup.bin"), same("tune-up code image", "tuneup.bin"), false},
        {"a symbolic link to a code image", dir.Path("tuneup-link.bin"), same("tune-up code image", "tuneup.bin"),
         false},
        {"a hard link to the configuration file", dir.Path("config-link.ini"),
         same("configuration file", "QUORVEL.ini"), false},
        {"a read-only file", read_only, "'" + read_only + "' is write-protected (mode 0444); not replaced", root},
        {"the open image: the normal save", radio, "", false},
        {"a new name", dir.Path("new.bin"), "", false},
    };
    for (const auto& row : rows) {
        test::WriteAll(radio, radio_bytes);
        const bool refused = !row.refusal.empty();
        // A refusal of each is answered Ok, then the question of Exit Yes.
        const sc::Script s = OpenThen({kCmdSaveAs, kCmdSave}, row.target,
                                      refused ? std::deque<int>{kIdOk, kIdOk, kIdYes} : std::deque<int>{});
        const Outcome o = row.as_nobody ? RunScriptAsNobody(s) : RunScript(s);
        EXPECT_EQ(o.problems, Names{}) << row.name;
        const std::string box = Box("Could not save " + row.target + ":\n" + row.refusal, "Save", "0x0030");
        EXPECT_EQ(o.boxes, (refused ? Names{box, box, kQuitYes} : Names{})) << row.name;
        EXPECT_EQ(o.modified, refused ? 1 : 0) << row.name;
        ExpectUnchanged(before, row.name);
        Names now = folder;
        if (refused) {
            EXPECT_EQ(test::ReadAll(radio), radio_bytes) << row.name;
        } else {
            const Bytes saved(app->image.begin(), app->image.end());
            EXPECT_NE(saved, radio_bytes) << row.name << ": the session changed nothing to save";
            EXPECT_EQ(test::ReadAll(row.target), saved) << row.name;
            if (row.target != radio) {
                EXPECT_EQ(test::ReadAll(radio), radio_bytes) << row.name;
                now.push_back(NamePart(row.target).data());
                std::sort(now.begin(), now.end());
            }
        }
        EXPECT_EQ(test::ListDir(dir.path), now) << row.name;
        ::unlink(dir.Path("new.bin").c_str());
    }
}

// The chooser moves the current directory to the folder a file was picked
// in, where the code images' relative names find nothing; the code images
// the image was made from stay kept all the same (here by a hard link in
// that folder).
TEST_F(BoundaryTest, TheFilesReadStayKeptAfterTheFolderMoved) {
    ASSERT_EQ(::mkdir(dir.Path("out").c_str(), 0755), 0);
    ASSERT_EQ(::link(dir.Path("modem.bin").c_str(), dir.Path("out/code.bin").c_str()), 0);
    const auto before = Contents({"QUORVEL.ini", "modem.bin", "tuneup.bin"});
    sc::Script s;
    s.actions = {sc::Menu(kCmdNew), sc::Menu(kCmdSaveAs), sc::Menu(kCmdSaveAs), sc::Menu(kCmdExit)};
    s.dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdOk)})};
    s.choosers = {sc::Pick(dir.Path("out/radio.bin")), sc::Pick(dir.Path("out/code.bin"))};
    s.answers = {kIdOk};  // the first Save As saved: Exit asks nothing
    const Outcome o = RunScript(s);
    EXPECT_EQ(o.problems, Names{});
    const std::string box = Box("Could not save " + dir.Path("out/code.bin") +
                                    ":\nit is the same file as the modem code image 'modem.bin'; nothing was written",
                                "Save", "0x0030");
    EXPECT_EQ(o.boxes, Names{box});
    ExpectUnchanged(before, "after the folder moved");
    EXPECT_EQ(test::ListDir(dir.Path("out")), (Names{"code.bin", "radio.bin"}));
}

TEST_F(BoundaryTest, PrintToFileRefusesTheInputsAndTheOpenImage) {
    const Names folder = {"QUORVEL.ini", "modem.bin", "radio.bin", "tuneup.bin"};
    const auto before = Contents(folder);
    auto same = [](const char* what, const std::string& name) {
        return "it is the same file as the " + std::string(what) + " '" + name + "'; nothing was written";
    };
    const struct {
        const char* name;
        std::string target;
        std::string refusal;  // empty: written
    } rows[] = {
        {"the configuration file", dir.Path("QUORVEL.ini"), same("configuration file", "QUORVEL.ini")},
        {"a code image", dir.Path("modem.bin"), same("modem code image", "modem.bin")},
        {"the open image, whose saved bytes a report would destroy", radio, same("image file", radio)},
        {"a new name", dir.Path("radio.txt"), ""},
    };
    for (const auto& row : rows) {
        const bool refused = !row.refusal.empty();
        const Outcome o = RunScript(OpenThen({kCmdPrintToFile}, row.target,
                                             refused ? std::deque<int>{kIdOk, kIdYes} : std::deque<int>{kIdYes}));
        EXPECT_EQ(o.problems, Names{}) << row.name;
        const std::string box =
            Box("Could not write the report " + row.target + ":\n" + row.refusal, "Print to File", "0x0030");
        EXPECT_EQ(o.boxes, (refused ? Names{box, kQuitYes} : Names{kQuitYes})) << row.name;
        EXPECT_EQ(o.modified, 1) << row.name;  // a report saves nothing
        ExpectUnchanged(before, row.name);
        Names now = folder;
        if (!refused) {
            const Bytes report = test::ReadAll(row.target);
            EXPECT_EQ(std::string(report.begin(), report.end()), ConfigReportText(app->image, radio)) << row.name;
            now = {"QUORVEL.ini", "modem.bin", "radio.bin", "radio.txt", "tuneup.bin"};
        }
        EXPECT_EQ(test::ListDir(dir.path), now) << row.name;
        ::unlink(dir.Path("radio.txt").c_str());
    }
}

// Open reads regular files only, and whole: anything else leaves the
// document as it was, at once (a FIFO must not keep the window waiting).
TEST_F(BoundaryTest, OpenReadsOnlyARegularFileAndOnlyWhole) {
    ASSERT_EQ(::mkfifo(dir.Path("idle.bin").c_str(), 0644), 0);
    // More than an image waits in it: an editor that read it would not
    // block but open it, and this test would say so at once.
    const std::size_t fed_size = kImageSize + 1;
    test::FedFifo fed(dir.Path("fed.bin"), test::Pattern(fed_size, 3), std::chrono::seconds(60));
    ASSERT_EQ(::mkdir(dir.Path("folder.bin").c_str(), 0755), 0);
    test::WriteAll(dir.Path("halfway.bin"), test::Pattern(kImageSize, 9));
    const Bytes other = test::Pattern(kImageSize, 17);
    test::WriteAll(dir.Path("other.bin"), other);
    const Names folder = {"QUORVEL.ini", "fed.bin",   "folder.bin", "halfway.bin", "idle.bin",
                          "modem.bin",   "other.bin", "radio.bin",  "tuneup.bin"};
    const auto before = Contents({"QUORVEL.ini", "modem.bin", "tuneup.bin", "radio.bin", "halfway.bin", "other.bin"});
    const std::string not_regular = "it is a FIFO (named pipe), not a regular file";
    const struct {
        const char* name;
        std::string path;
        std::string refusal;               // empty: opened
        std::size_t read_fails_after = 0;  // bytes; 0: no read fails
    } rows[] = {
        {"a FIFO nobody writes to", dir.Path("idle.bin"), not_regular},
        {"a FIFO a program is feeding", dir.Path("fed.bin"), not_regular},
        {"a device", "/dev/zero", "it is a character device, not a regular file"},
        {"a directory", dir.Path("folder.bin"), "Is a directory"},
        {"a read error half way", dir.Path("halfway.bin"), "Input/output error", kImageSize / 2},
        {"a regular file", dir.Path("other.bin"), ""},
    };
    for (const auto& row : rows) {
        const bool refused = !row.refusal.empty();
        sc::Script s;
        s.actions = {sc::Menu(kCmdOpen), sc::Menu(kCmdOpen), sc::Menu(kCmdExit)};
        s.choosers = {sc::Pick(radio), sc::Pick(row.path)};
        s.dialogs = {{sc::Press(platform::kIdCancel)}, {sc::Press(platform::kIdCancel)}};
        const Outcome o =
            RunScript(s, row.read_fails_after ? HalfwayReadError("halfway.bin", row.read_fails_after) : PosixFileOps());
        EXPECT_EQ(o.problems, Names{}) << row.name;
        EXPECT_EQ(o.boxes,
                  refused ? Names{Box("Could not open " + row.path + ":\n" + row.refusal, "Open", "0x0030")} : Names{})
            << row.name;
        EXPECT_EQ(o.dialogs, refused ? 1u : 2u) << row.name;
        EXPECT_EQ(app->doc.current_file_name, refused ? radio : row.path) << row.name;
        EXPECT_EQ(Bytes(app->image.begin(), app->image.end()), refused ? radio_bytes : other) << row.name;
        EXPECT_EQ(o.modified, 0) << row.name;
        ExpectUnchanged(before, row.name);
        EXPECT_EQ(test::ListDir(dir.path), folder) << row.name;
    }
    EXPECT_EQ(fed.Waiting(), static_cast<long>(fed_size)) << "the editor read from the FIFO";
}

// New reads the configuration file and the code images it names as regular
// files only, and whole; a failure is the "File Not Found" box with the name.
TEST_F(BoundaryTest, NewReadsOnlyRegularFilesAndOnlyWhole) {
    const Bytes config = test::ReadAll(dir.Path("QUORVEL.ini"));
    const Bytes tuneup = test::ReadAll(dir.Path("tuneup.bin"));
    const Names folder = {"QUORVEL.ini", "modem.bin", "radio.bin", "tuneup.bin"};
    enum class Setup { kFedFifo, kAsItIs, kDevZeroImage };
    const struct {
        const char* name;
        Setup setup;
        const char* faulty;            // the file whose reads fail after
        std::size_t read_fails_after;  // this many bytes
        std::string box;               // the name the box shows; empty: both code images loaded
        std::string modem_path;
    } rows[] = {
        {"QUORVEL.ini a FIFO a program is feeding", Setup::kFedFifo, nullptr, 0, "QUORVEL.ini", ""},
        {"a read error in QUORVEL.ini", Setup::kAsItIs, "QUORVEL.ini", 8, "QUORVEL.ini", ""},  // in "MODEM=modem.bin"
        {"a code image that is /dev/zero", Setup::kDevZeroImage, nullptr, 0, "/dev/zero", "/dev/zero"},
        {"a read error in a code image", Setup::kAsItIs, "tuneup.bin", 4096, "tuneup.bin", "modem.bin"},
        {"regular files", Setup::kAsItIs, nullptr, 0, "", "modem.bin"},
    };
    for (const auto& row : rows) {
        test::WriteAll(dir.Path("QUORVEL.ini"), config);
        std::optional<test::FedFifo> fifo;
        if (row.setup == Setup::kFedFifo) {
            ASSERT_EQ(::unlink(dir.Path("QUORVEL.ini").c_str()), 0);
            fifo.emplace(dir.Path("QUORVEL.ini"), config, std::chrono::seconds(60));
        } else if (row.setup == Setup::kDevZeroImage) {
            test::WriteAll(dir.Path("QUORVEL.ini"), std::string("MODEM=/dev/zero\r\nTUNEUP=tuneup.bin\r\n"));
        }
        const auto before =
            Contents(row.setup == Setup::kFedFifo ? Names{"modem.bin", "tuneup.bin", "radio.bin"} : folder);
        sc::Script s;
        s.actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
        s.dialogs = {{sc::Press(platform::kIdCancel)}};
        const Outcome o =
            RunScript(s, row.faulty ? HalfwayReadError(row.faulty, row.read_fails_after) : PosixFileOps());
        const bool refused = !row.box.empty();
        EXPECT_EQ(o.problems, Names{}) << row.name;
        EXPECT_EQ(o.boxes, refused ? Names{Box(row.box, "File Not Found", "0x0000")} : Names{}) << row.name;
        EXPECT_EQ(o.dialogs, 1u) << row.name;  // the dialog opens all the same
        EXPECT_EQ(app->code_paths.modem, row.modem_path) << row.name;
        // The tune-up code image comes last: a failed load leaves its area
        // erased, none of a failed read in it.
        const auto tuneup_code = app->image.begin() + kTuneupHalf + kCodeOffset;
        const bool erased = std::all_of(tuneup_code, tuneup_code + kCodeSize, [](std::uint8_t b) { return b == 0xFF; });
        EXPECT_EQ(erased, refused) << row.name;
        if (!refused) {
            EXPECT_TRUE(std::equal(tuneup.begin(), tuneup.end(), tuneup_code)) << row.name;
        }
        EXPECT_EQ(o.modified, 0) << row.name;
        ExpectUnchanged(before, row.name);
        EXPECT_EQ(test::ListDir(dir.path), folder) << row.name;
        if (fifo) {
            EXPECT_EQ(fifo->Waiting(), static_cast<long>(config.size())) << "the editor read from the FIFO";
        }
    }
}

}  // namespace
}  // namespace quorvel::flows
