// SPDX-License-Identifier: MIT
// The editor's file boundaries on real files: which outputs Save As, Save and
// Print to File refuse, which inputs Open and New refuse, and that a refusal
// leaves every file and the document as they were.
#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/menu_commands.hpp"
#include "files/report.hpp"
#include "file_test_support.hpp"
#include "fed_fifo.hpp"
#include "flow_support.hpp"

namespace quorvel::flows {
namespace {

using platform::kIdOk;
using platform::kIdYes;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// ---- file calls whose reads of one file fail half way -----------------------
// The first read of the file named g_faulty gets at most g_first_read bytes,
// every later one fails with an I/O error (EIO; on Windows ERROR_IO_DEVICE),
// as on a failing disk or a lost network mount.

std::string g_faulty;
std::size_t g_first_read = 0;
int g_faulty_reads = 0;

std::string IoErrorReason() { return SystemReason(test::kIoError); }

Handle g_faulty_handle = kNoHandle;

int HalfwayOpen(const char* path, bool pipes_too, Handle* h, FileFacts* facts) {
    const int code = SystemFileOps().open_input(path, pipes_too, h, facts);
    if (code == 0 && *h != kNoHandle && NamePart(path) == g_faulty) {
        g_faulty_handle = *h;
        g_faulty_reads = 0;
    }
    return code;
}

int HalfwayRead(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    if (h != g_faulty_handle) return SystemFileOps().read(h, buf, len, got, first_of_pipe);
    if (g_faulty_reads++ == 0) return SystemFileOps().read(h, buf, std::min(len, g_first_read), got, first_of_pipe);
    return test::kIoError;
}

int HalfwayClose(Handle h) {
    if (h == g_faulty_handle) g_faulty_handle = kNoHandle;
    return SystemFileOps().close(h);
}

FileOps HalfwayReadError(const std::string& name, std::size_t first_read) {
    g_faulty = name;
    g_first_read = first_read;
    g_faulty_handle = kNoHandle;
    FileOps ops = SystemFileOps();
    ops.open_input = HalfwayOpen;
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
    Outcome RunScript(sc::Script s, const FileOps& ops = SystemFileOps()) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        app->file_ops = ops;
        std::error_code entered;
        std::filesystem::current_path(PathOf(dir.path), entered);
        if (entered) ADD_FAILURE() << "cannot enter " << dir.path;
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
        // The modified flag, then the boxes and problems, each after a NUL.
        const std::string nul(1, '\0');
        const test::ChildText child = test::TextFromChild(
            [&] {
                const Outcome o = RunScript(s);
                std::string out = std::to_string(o.modified);
                for (const std::string& line : o.boxes) out += nul + line;
                for (const std::string& line : o.problems) out += nul + "problem: " + line;
                return out;
            },
            30, test::kNobody, test::kNobody);
        Outcome o;
        if (child.status == 255) o.problems.push_back("could not switch to the user nobody");
        if (child.status != 0) o.problems.push_back("the child failed");
        const std::string& in = child.text;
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

    // Save As to row.target, then Save under that name: each refused with
    // row.refusal, or both saved when it is empty. kept are the files no row
    // may change.
    struct SaveRow {
        const char* name;
        std::string target;
        std::string refusal;  // the reason shown; empty: saved
        bool as_nobody = false;
    };
    void RunSaveRows(const std::vector<SaveRow>& rows, const Names& kept) {
        const auto before = Contents(kept);
        const Names folder = test::ListDir(dir.path);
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
            std::filesystem::remove(PathOf(dir.Path("new.bin")));
        }
    }

    // Open radio.bin, then Open row.path: refused with row.refusal, which
    // leaves the document as it was, or opened when that is empty.
    struct OpenRow {
        const char* name;
        std::string path;
        std::string refusal;               // empty: opened
        std::size_t read_fails_after = 0;  // bytes; 0: no read fails
    };
    void RunOpenRows(const std::vector<OpenRow>& rows, const Names& kept, const Bytes& opened) {
        const auto before = Contents(kept);
        const Names folder = test::ListDir(dir.path);
        for (const auto& row : rows) {
            const bool refused = !row.refusal.empty();
            sc::Script s;
            s.actions = {sc::Menu(kCmdOpen), sc::Menu(kCmdOpen), sc::Menu(kCmdExit)};
            s.choosers = {sc::Pick(radio), sc::Pick(row.path)};
            s.dialogs = {{sc::Press(platform::kIdCancel)}, {sc::Press(platform::kIdCancel)}};
            const Outcome o = RunScript(
                s, row.read_fails_after ? HalfwayReadError("halfway.bin", row.read_fails_after) : SystemFileOps());
            EXPECT_EQ(o.problems, Names{}) << row.name;
            EXPECT_EQ(o.boxes, refused
                                   ? Names{Box("Could not open " + row.path + ":\n" + row.refusal, "Open", "0x0030")}
                                   : Names{})
                << row.name;
            EXPECT_EQ(o.dialogs, refused ? 1u : 2u) << row.name;
            EXPECT_EQ(app->doc.current_file_name, refused ? radio : row.path) << row.name;
            EXPECT_EQ(Bytes(app->image.begin(), app->image.end()), refused ? radio_bytes : opened) << row.name;
            EXPECT_EQ(o.modified, 0) << row.name;
            ExpectUnchanged(before, row.name);
            EXPECT_EQ(test::ListDir(dir.path), folder) << row.name;
        }
    }

    // New with the configuration file and code images set up as row says:
    // a failure is the "File Not Found" box with the name, and the dialog
    // opens all the same.
    enum class Setup { kFedFifo, kAsItIs, kConfigText };
    struct NewRow {
        std::string name;
        Setup setup;
        const char* faulty;            // the file whose reads fail after
        std::size_t read_fails_after;  // this many bytes
        std::string box;               // the name the box shows; empty: both code images loaded
        std::string modem_path;
        std::string config_text = {};  // QUORVEL.ini's text for kConfigText
    };
    void RunNewRows(const std::vector<NewRow>& rows) {
        const Bytes config = test::ReadAll(dir.Path("QUORVEL.ini"));
        const Bytes tuneup = test::ReadAll(dir.Path("tuneup.bin"));
        const Names folder = {"QUORVEL.ini", "modem.bin", "radio.bin", "tuneup.bin"};
        for (const auto& row : rows) {
            test::WriteAll(dir.Path("QUORVEL.ini"), config);
            std::optional<test::FedFifo> fifo;
            if (row.setup == Setup::kFedFifo) {
                ASSERT_TRUE(std::filesystem::remove(PathOf(dir.Path("QUORVEL.ini"))));
                fifo.emplace(dir.Path("QUORVEL.ini"), config, std::chrono::seconds(60));
            }
            if (row.setup == Setup::kConfigText) test::WriteAll(dir.Path("QUORVEL.ini"), row.config_text);
            const auto before =
                Contents(row.setup == Setup::kFedFifo ? Names{"modem.bin", "tuneup.bin", "radio.bin"} : folder);
            sc::Script s;
            s.actions = {sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
            s.dialogs = {{sc::Press(platform::kIdCancel)}};
            const Outcome o =
                RunScript(s, row.faulty ? HalfwayReadError(row.faulty, row.read_fails_after) : SystemFileOps());
            const bool refused = !row.box.empty();
            EXPECT_EQ(o.problems, Names{}) << row.name;
            EXPECT_EQ(o.boxes, refused ? Names{Box(row.box, "File Not Found", "0x0000")} : Names{}) << row.name;
            EXPECT_EQ(o.dialogs, 1u) << row.name;  // the dialog opens all the same
            EXPECT_EQ(app->code_paths.modem, row.modem_path) << row.name;
            // The tune-up code image comes last: a failed load leaves its area
            // erased, none of a failed read in it.
            const auto tuneup_code = app->image.begin() + kTuneupHalf + kCodeOffset;
            const bool erased =
                std::all_of(tuneup_code, tuneup_code + kCodeSize, [](std::uint8_t b) { return b == 0xFF; });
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

    std::string radio;
    Bytes radio_bytes;
};

std::string SameFile(const std::string& what, const std::string& name) {
    return "it is the same file as the " + what + " '" + name + "'; nothing was written";
}

// Save As, then Save under the name Save As gave the document: neither may
// replace one of the files the image was made from, a read-only file or a
// folder; the open image's own file is the normal save.
TEST_F(BoundaryTest, SaveAsAndSaveRefuseTheConfigurationAndTheCodeImages) {
    namespace fs = std::filesystem;
    fs::create_hard_link(PathOf(dir.Path("QUORVEL.ini")), PathOf(dir.Path("config-link.ini")));
    fs::create_directory(PathOf(dir.Path("folder.bin")));
    const std::string read_only = dir.Path("readonly.bin");
    test::WriteAll(read_only, test::Pattern(100, 5));
    // Write permission taken from everybody: root may write all the same, so
    // as root nobody saves, in a folder it may write in and a file it owns,
    // where only the mode refuses. Windows's read-only attribute refuses
    // everybody, administrators too.
    ASSERT_TRUE(QUORVEL_POSIX_OR_WINDOWS(test::SetMode(read_only, 0444), test::SetReadOnly(read_only, true)));
    const bool root = test::IsRoot();
    if (root) {
        ASSERT_TRUE(test::SetMode(dir.path, 0777));
        ASSERT_TRUE(test::SetOwner(read_only, test::kNobody, test::kNobody));
    }
    const std::string write_protected = QUORVEL_POSIX_OR_WINDOWS("(mode 0444)", "(read-only attribute)");
    const std::string a_folder = "Is a directory";  // the same words on both systems
    RunSaveRows(
        {
            {"the configuration file", dir.Path("QUORVEL.ini"), SameFile("configuration file", "QUORVEL.ini")},
            {"the modem code image", dir.Path("modem.bin"), SameFile("modem code image", "modem.bin")},
            {"the tune-up code image", dir.Path("tuneup.bin"), SameFile("tune-up code image", "tuneup.bin")},
            {"a hard link to the configuration file", dir.Path("config-link.ini"),
             SameFile("configuration file", "QUORVEL.ini")},
            {"a read-only file", read_only,
             "'" + read_only + "' is write-protected " + write_protected + "; not replaced", root},
            {"a folder", dir.Path("folder.bin"), a_folder},
            {"the open image: the normal save", radio, ""},
            {"a new name", dir.Path("new.bin"), ""},
        },
        {"QUORVEL.ini", "modem.bin", "tuneup.bin", "readonly.bin"});
}

TEST_F(BoundaryTest, SaveAsAndSaveRefuseASymbolicLinkToACodeImage) {
    QUORVEL_LINUX_ONLY("making a symbolic link takes a privilege on Windows that few users have");
    ASSERT_TRUE(test::MakeSymlink("tuneup.bin", dir.Path("tuneup-link.bin")));
    RunSaveRows({{"a symbolic link to a code image", dir.Path("tuneup-link.bin"),
                  SameFile("tune-up code image", "tuneup.bin")}},
                {"QUORVEL.ini", "modem.bin", "tuneup.bin"});
}

// The chooser moves the current directory to the folder a file was picked
// in, where the code images' relative names find nothing; the code images
// the image was made from stay kept all the same (here by a hard link in
// that folder).
TEST_F(BoundaryTest, TheFilesReadStayKeptAfterTheFolderMoved) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::create_directory(PathOf(dir.Path("out"))));
    fs::create_hard_link(PathOf(dir.Path("modem.bin")), PathOf(dir.Path("out/code.bin")));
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
    const struct {
        const char* name;
        std::string target;
        std::string refusal;  // empty: written
    } rows[] = {
        {"the configuration file", dir.Path("QUORVEL.ini"), SameFile("configuration file", "QUORVEL.ini")},
        {"a code image", dir.Path("modem.bin"), SameFile("modem code image", "modem.bin")},
        {"the open image, whose saved bytes a report would destroy", radio, SameFile("image file", radio)},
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
        std::filesystem::remove(PathOf(dir.Path("radio.txt")));
    }
}

// Open reads regular files only, and whole: anything else leaves the
// document as it was, at once.
TEST_F(BoundaryTest, OpenReadsOnlyARegularFileAndOnlyWhole) {
    std::filesystem::create_directory(PathOf(dir.Path("folder.bin")));
    test::WriteAll(dir.Path("halfway.bin"), test::Pattern(kImageSize, 9));
    const Bytes other = test::Pattern(kImageSize, 17);
    test::WriteAll(dir.Path("other.bin"), other);
    const std::string device = QUORVEL_POSIX_OR_WINDOWS("/dev/zero", "NUL");
    const std::string missing = test::SystemText(test::kFileNotFound);
    const std::string a_folder = "Is a directory";  // the same words on both systems
    RunOpenRows(
        {
            {"a device", device, "it is a character device, not a regular file"},
            {"a directory", dir.Path("folder.bin"), a_folder},
            {"a missing file", dir.Path("gone.bin"), missing},
            {"a read error half way", dir.Path("halfway.bin"), IoErrorReason(), kImageSize / 2},
            {"a regular file", dir.Path("other.bin"), ""},
        },
        {"QUORVEL.ini", "modem.bin", "tuneup.bin", "radio.bin", "halfway.bin", "other.bin"}, other);
}

// A FIFO must not keep the window waiting, whether anybody writes to it or not.
TEST_F(BoundaryTest, OpenRefusesAFifoAtOnce) {
    QUORVEL_LINUX_ONLY("FIFOs: a named pipe on Windows is no file in a folder");
    ASSERT_TRUE(test::MakeFifo(dir.Path("idle.bin")));
    // More than an image waits in it: an editor that read it would not
    // block but open it, and this test would say so at once.
    const std::size_t fed_size = kImageSize + 1;
    test::FedFifo fed(dir.Path("fed.bin"), test::Pattern(fed_size, 3), std::chrono::seconds(60));
    const std::string not_regular = "it is a FIFO (named pipe), not a regular file";
    RunOpenRows(
        {
            {"a FIFO nobody writes to", dir.Path("idle.bin"), not_regular},
            {"a FIFO a program is feeding", dir.Path("fed.bin"), not_regular},
        },
        {"QUORVEL.ini", "modem.bin", "tuneup.bin", "radio.bin"}, {});
    EXPECT_EQ(fed.Waiting(), static_cast<long>(fed_size)) << "the editor read from the FIFO";
}

// New reads the configuration file and the code images it names as regular
// files only, and whole.
TEST_F(BoundaryTest, NewReadsOnlyRegularFilesAndOnlyWhole) {
    const std::string device = QUORVEL_POSIX_OR_WINDOWS("/dev/zero", "NUL");
    RunNewRows({
        {"a read error in QUORVEL.ini", Setup::kAsItIs, "QUORVEL.ini", 8, "QUORVEL.ini", ""},  // in "MODEM=modem.bin"
        {"a code image that is " + device, Setup::kConfigText, nullptr, 0, device, device,
         "MODEM=" + device + "\r\nTUNEUP=tuneup.bin\r\n"},
        {"a missing code image", Setup::kConfigText, nullptr, 0, "gone.bin", "gone.bin",
         "MODEM=gone.bin\r\nTUNEUP=tuneup.bin\r\n"},
        {"a read error in a code image", Setup::kAsItIs, "tuneup.bin", 4096, "tuneup.bin", "modem.bin"},
        {"regular files", Setup::kAsItIs, nullptr, 0, "", "modem.bin"},
    });
}

TEST_F(BoundaryTest, NewRefusesAFifoConfigurationFileAtOnce) {
    QUORVEL_LINUX_ONLY("FIFOs: a named pipe on Windows is no file in a folder");
    RunNewRows({{"QUORVEL.ini a FIFO a program is feeding", Setup::kFedFifo, nullptr, 0, "QUORVEL.ini", ""}});
}

// Windows keeps a file that another program holds open without sharing it
// from being replaced: the save fails with the system's reason, the file and
// the flag stay, and the temporary file goes.
TEST_F(BoundaryTest, SaveOverAFileAnotherProgramHoldsOpen) {
    QUORVEL_WINDOWS_ONLY("on POSIX an open file does not stop a rename");
    test::HeldOpen holder(radio);
    ASSERT_TRUE(holder.ok());
    const Names folder = test::ListDir(dir.path);
    const Outcome o = RunScript(OpenThen({kCmdSave}, radio, {kIdOk, kIdYes}));
    EXPECT_EQ(o.problems, Names{});
    ASSERT_EQ(o.boxes.size(), 2u);
    // Which of the two codes depends on the system's version.
    const Names refusals = {
        Box("Could not save " + radio + ":\n" + test::SystemText(test::kAccessDenied), "Save", "0x0030"),
        Box("Could not save " + radio + ":\n" + test::SystemText(test::kSharingViolation), "Save", "0x0030")};
    EXPECT_TRUE(Contains(refusals, o.boxes[0])) << o.boxes[0];
    EXPECT_EQ(o.boxes[1], kQuitYes);
    EXPECT_EQ(o.modified, 1);
    EXPECT_EQ(test::ReadAll(radio), radio_bytes);
    EXPECT_EQ(test::ListDir(dir.path), folder);
}

}  // namespace
}  // namespace quorvel::flows
