// SPDX-License-Identifier: MIT
// The file choosers of Open, Save As and Print to File.
#include "flow_support.hpp"

#include <filesystem>

#include "app/file_dialogs.hpp"
#include "files/report.hpp"

namespace quorvel::flows {
namespace {

using platform::kIdYes;

const char kImageFilters[] = "filters [Binary Files (*.bin)|*.bin|All Files (*.*)|*.*] index 1";

TEST_F(FlowTest, ChooserRecordsOfOpenAndSaveAs) {
    const std::string path = SavedSample("radio.bin");
    script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdSaveAs), sc::Menu(kCmdOpen), sc::Menu(kCmdExit)};
    script().dialogs = {{sc::Press(platform::kIdCancel)}, {sc::Press(platform::kIdCancel)}};
    script().choosers = {sc::CancelChooser(), sc::Pick(path)};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sc::Calls("GetSaveFileName"),
              std::vector<std::string>{std::string("GetSaveFileName title 'Save EPROM binary File As' ") +
                                       kImageFilters + " file 'NONAME.BIN' flags 0x0804 ext '*' -> cancel"});
    EXPECT_EQ(sc::Calls("GetOpenFileName"),
              std::vector<std::string>{std::string("GetOpenFileName title 'OPENFILENAME' ") + kImageFilters +
                                       " file '' flags 0x1804 ext '*' -> '" + path + "'"});
    // Save As repaints even when cancelled; Open does not repaint.
    EXPECT_EQ(sc::Calls("InvalidateRect"), std::vector<std::string>{"InvalidateRect erase"});
}

TEST_F(FlowTest, SaveAsWritesTheChosenFileAndItsFolderBecomesCurrent) {
    ASSERT_TRUE(std::filesystem::create_directory(PathOf(dir.Path("out"))));
    const std::string target = dir.Path("out/radio.bin");
    // The name as the chooser gives it back: on Windows with either separator.
    std::string backslashed = target;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const std::vector<std::string> spellings =
        QUORVEL_POSIX_OR_WINDOWS((std::vector{target}), (std::vector{target, backslashed}));
    const EpromImage expected = Expected(PlanOf(SamplePlan()));
    for (const std::string& chosen : spellings) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        std::filesystem::current_path(PathOf(dir.path));
        test::WriteAll(target, std::string("old contents"));
        script().actions = {sc::Menu(kCmdNew), sc::Menu(kCmdSaveAs), sc::Menu(kCmdNew), sc::Menu(kCmdExit)};
        script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdOk)}),
                            {sc::Press(platform::kIdCancel)}};
        script().choosers = {sc::Pick(chosen)};
        script().answers = {platform::kIdOk};
        EXPECT_EQ(Run(), 0) << chosen;
        EXPECT_EQ(test::ReadAll(target), std::vector<std::uint8_t>(expected.begin(), expected.end())) << chosen;
        // The second New looked for the configuration file in out/, where there is none.
        EXPECT_EQ(sc::Calls("MessageBox"),
                  std::vector<std::string>{"MessageBox 'QUORVEL.ini' caption 'File Not Found' style 0x0000 -> 1"})
            << chosen;
    }
}

TEST_F(FlowTest, ChooserErrorsAndFailedWrites) {
    const std::string no_folder = test::SystemText(test::kPathNotFound);
    const std::string long_path = dir.Path(std::string(300, 'x') + ".bin");
    const struct {
        const char* name;
        int command;
        sc::ChooserAnswer answer;
        std::string box;
    } cases[] = {
        {"Save As chooser fails", kCmdSaveAs, sc::FailChooser(2),
         "MessageBox 'GetOpenFileName returned Error #2' caption 'WARNING' style 0x0010 -> 1"},
        {"error code shown signed", kCmdSaveAs, sc::FailChooser(0xFFFFFFFFu),
         "MessageBox 'GetOpenFileName returned Error #-1' caption 'WARNING' style 0x0010 -> 1"},
        {"path longer than the buffer", kCmdSaveAs, sc::Pick(long_path),
         "MessageBox 'GetOpenFileName returned Error #12291' caption 'WARNING' style 0x0010 -> 1"},
        {"save into a missing folder", kCmdSaveAs, sc::Pick(dir.Path("gone/radio.bin")),
         "MessageBox 'Could not save " + dir.Path("gone/radio.bin") + ":\n" + no_folder +
             "' caption 'Save' style 0x0030 -> 1"},
        {"report chooser fails", kCmdPrintToFile, sc::FailChooser(12291),
         "MessageBox 'GetOpenFileName returned Error #12291' caption 'WARNING' style 0x0010 -> 1"},
        {"report into a missing folder", kCmdPrintToFile, sc::Pick(dir.Path("gone/r.txt")),
         "MessageBox 'Could not write the report " + dir.Path("gone/r.txt") + ":\n" + no_folder +
             "' caption 'Print to File' style 0x0030 -> 1"},
    };
    for (const auto& c : cases) {
        sc::Reset();
        app = std::make_unique<EditorState>();
        script().actions = {sc::Menu(kCmdNew), sc::Menu(c.command), sc::Menu(kCmdExit)};
        script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(platform::kIdOk)})};
        script().choosers = {c.answer};
        script().answers = {platform::kIdOk, kIdYes};
        EXPECT_EQ(Run(), 0) << c.name;
        EXPECT_TRUE(Contains(sc::Transcript(), c.box)) << c.name;
        EXPECT_EQ(app->doc.modified, 1) << c.name;  // nothing was saved
        EXPECT_EQ(sc::Calls("InvalidateRect").size(), 1u) << c.name;
        EXPECT_EQ(test::ListDir(dir.path), (std::vector<std::string>{"QUORVEL.ini", "modem.bin", "tuneup.bin"}))
            << c.name;
    }
}

TEST_F(FlowTest, PrintToFileProposesTheImagesNameAndWritesTheReport) {
    const std::string path = SavedSample("radio.v2.bin");
    const std::string report = dir.Path("radio.txt");
    script().actions = {sc::Menu(kCmdOpen), sc::Menu(kCmdPrintToFile), sc::Menu(kCmdExit)};
    script().choosers = {sc::Pick(path), sc::Pick(report)};
    script().dialogs = {{sc::Press(platform::kIdCancel)}};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sc::Calls("GetSaveFileName"),
              std::vector<std::string>{"GetSaveFileName title 'Print Configuration to Text File' filters [Text Files "
                                       "(*.TXT)|radio.TXT| All Files (*.*)|*.*] index 1 file '' flags 0x0804 ext '*' "
                                       "-> '" +
                                       report + "'"});
    const auto written = test::ReadAll(report);
    EXPECT_EQ(std::string(written.begin(), written.end()), ConfigReportText(app->image, path));
    EXPECT_EQ(std::string(written.begin(), written.end()).substr(0, 22), " File = radio.v2.bin\n\n");
    EXPECT_EQ(app->doc.current_file_name, path);
}

TEST(ReportBaseName, NamePartCutAtElevenCharactersAndAtTheFirstFullStop) {
    const struct {
        const char* file;
        const char* base;
    } cases[] = {
        {"NONAME.BIN", "NONAME"},
        {"/home/tech/radios/bench.a.b.bin", "bench"},
        {"C:\\IMAGES\\RADIO.BIN", "RADIO"},
        {"A:NAME.BIN", "NAME"},
        {"/x/abcdefghijklmnop.bin", "abcdefghijk"},
        {"/x/abcdefghij.klm", "abcdefghij"},
        // Eleven characters, not bytes: no letter is cut in two.
        {"/x/Bäckerstraße.bin", "Bäckerstraß"},
        {"/x/無線無線無線無線無線無線.bin", "無線無線無線無線無線無"},
        {"/x/abcdefghij\xE4.bin", "abcdefghij\xE4"},  // an 8-bit byte is one character
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(app::ReportBaseName(c.file), c.base) << c.file;
}

}  // namespace
}  // namespace quorvel::flows
