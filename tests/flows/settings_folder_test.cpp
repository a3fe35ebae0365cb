// SPDX-License-Identifier: MIT
// Where the editor finds QUORVEL.ini and the code images: the current folder
// first, then the user's settings folder; and what a load that fails leaves
// of the firmware an image already held.
#include "flow_support.hpp"

#include <filesystem>
#include <optional>

#include "app/settings_folder.hpp"

namespace quorvel::flows {
namespace {

namespace fs = std::filesystem;
using platform::kIdOk;
using platform::kIdYes;

std::vector<std::uint8_t> CodeArea(const EpromImage& image, std::size_t half) {
    return {image.begin() + half + kCodeOffset, image.begin() + half + kCodeOffset + kCodeSize};
}

// An image built from the sample plan whose code areas hold these bytes.
EpromImage WithCode(EpromImage image, const std::vector<std::uint8_t>& modem, const std::vector<std::uint8_t>& tuneup) {
    std::copy(modem.begin(), modem.end(), image.begin() + kModemHalf + kCodeOffset);
    std::copy(tuneup.begin(), tuneup.end(), image.begin() + kTuneupHalf + kCodeOffset);
    return image;
}

void WriteImage(const std::string& path, const EpromImage& image) {
    test::WriteAll(path, std::vector<std::uint8_t>(image.begin(), image.end()));
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(PathOf(a), PathOf(b), error);
}

TEST(SettingsFolder, NamedByThisSystemsVariables) {
    using O = std::optional<std::string>;
    const O unset;
    const std::string appdata = QUORVEL_POSIX_OR_WINDOWS("/r", "C:\\Users\\Zo\xc3\xab\\AppData\\Roaming");
    const struct {
        const char* what;
        app::SettingsEnvironment env;
        std::string on_posix, on_windows;
    } rows[] = {
        {"nothing set", {unset, unset, unset}, "", ""},
        {"HOME alone", {O("/h"), unset, unset}, "/h/.config/quorvel", ""},
        {"HOME with a closing slash", {O("/h/"), unset, unset}, "/h/.config/quorvel", ""},
        {"a relative HOME is ignored", {O("h"), unset, unset}, "", ""},
        {"XDG_CONFIG_HOME before HOME", {O("/h"), O("/x"), unset}, "/x/quorvel", ""},
        {"an empty XDG_CONFIG_HOME is ignored", {O("/h"), O(""), unset}, "/h/.config/quorvel", ""},
        {"a relative XDG_CONFIG_HOME is ignored", {O("/h"), O("rel"), unset}, "/h/.config/quorvel", ""},
        {"APPDATA, on Windows alone", {O("/h"), O("/x"), O(appdata)}, "/x/quorvel", appdata + "\\quorvel"},
        {"an empty APPDATA is ignored", {unset, unset, O("")}, "", ""},
        {"a relative APPDATA is ignored", {unset, unset, O("rel")}, "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(app::SettingsFolder(row.env), QUORVEL_POSIX_OR_WINDOWS(row.on_posix, row.on_windows)) << row.what;
    }
}

// The program's start reads this system's variable, its value intact.
TEST(SettingsFolder, TheEnvironmentsValueIsReadWhole) {
    const std::string base =
        QUORVEL_POSIX_OR_WINDOWS("/home/zo\xc3\xab/.cfg", "C:\\Users\\Zo\xc3\xab\\AppData\\Roaming");
    const test::ScopedEnv variable(QUORVEL_POSIX_OR_WINDOWS("XDG_CONFIG_HOME", "APPDATA"), base);
    EXPECT_EQ(app::SettingsFolder(app::EnvironmentNow()), base + QUORVEL_POSIX_OR_WINDOWS("/", "\\") + "quorvel");
}

TEST(ConfigLookup, TheCurrentFolderFirstThenTheSettingsFolder) {
    enum class There { kNothing, kFile, kFolder };
    const struct {
        const char* what;
        There current, settings;
        bool settings_named;
        bool found_in_settings;
    } rows[] = {
        {"both have one: the current folder's", There::kFile, There::kFile, true, false},
        {"only the settings folder has one", There::kNothing, There::kFile, true, true},
        {"neither: the bare name, whose read says it is missing", There::kNothing, There::kNothing, true, false},
        {"no settings folder known", There::kNothing, There::kFile, false, false},
        // Something there that cannot be read is reported, not passed over.
        {"the current folder has a folder of that name", There::kFolder, There::kFile, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::TempDir dir;
        const std::string settings = dir.Path("settings");
        fs::create_directories(PathOf(dir.Path("work")));
        fs::create_directories(PathOf(settings));
        const test::WorkIn work(dir, QUORVEL_EXAMPLES_DIR, {});
        fs::current_path(PathOf(dir.Path("work")));
        auto place = [](There what, const std::string& path) {
            if (what == There::kFile) test::WriteAll(path, std::string("MODEM=m.bin\n"));
            if (what == There::kFolder) fs::create_directory(PathOf(path));
        };
        place(row.current, "QUORVEL.ini");
        place(row.settings, settings + "/QUORVEL.ini");
        const ConfigLocation found = LocateConfigFile(kConfigFileName, row.settings_named ? settings : "");
        if (row.found_in_settings) {
            EXPECT_EQ(found.folder, settings);
            EXPECT_EQ(found.file, PathInFolder(settings, kConfigFileName));
        } else {
            EXPECT_EQ(found.folder, "");
            EXPECT_EQ(found.file, kConfigFileName);
        }
    }
}

// Names in a configuration file found in the settings folder are taken in
// that folder, however the current folder changes; a full path stays as it is.
TEST(ConfigLookup, CodeImagesAreTakenInTheFolderOfTheConfiguration) {
    test::TempDir dir;
    const std::string settings = dir.Path("settings");
    fs::create_directories(PathOf(settings));
    fs::create_directories(PathOf(dir.Path("work")));
    test::WriteAll(settings + "/modem.bin", test::Pattern(100, 1));
    test::WriteAll(dir.Path("work/modem.bin"), test::Pattern(100, 2));  // the decoy
    test::WriteAll(dir.Path("tune.bin"), test::Pattern(200, 3));
    const test::WorkIn work(dir, QUORVEL_EXAMPLES_DIR, {});
    fs::current_path(PathOf(dir.Path("work")));
    std::vector<std::string> alerts;
    const AlertSink alert{[&](std::string_view, std::string_view text, std::string_view, std::string_view) {
        alerts.emplace_back(text);
    }};

    test::WriteAll(settings + "/QUORVEL.ini", "MODEM=modem.bin\nTUNEUP=" + dir.Path("tune.bin") + "\n");
    ConfigLocation config = LocateConfigFile(kConfigFileName, settings);
    EpromImage image{};
    CodePaths paths;
    EXPECT_EQ(LoadCodeImages(image, paths, alert, config.file, SystemFileOps(), InputKinds::kFilesOnly, nullptr,
                             config.folder),
              1);
    const auto modem = test::Pattern(100, 1);
    const auto tune = test::Pattern(200, 3);
    EXPECT_TRUE(std::equal(modem.begin(), modem.end(), image.begin() + kModemHalf));
    EXPECT_TRUE(std::equal(tune.begin(), tune.end(), image.begin() + kTuneupHalf));
    EXPECT_TRUE(alerts.empty());

    // A missing one is named where it was looked for.
    test::WriteAll(settings + "/QUORVEL.ini", std::string("MODEM=gone.bin\nTUNEUP=tune.bin\n"));
    config = LocateConfigFile(kConfigFileName, settings);
    EXPECT_EQ(LoadCodeImages(image, paths, alert, config.file, SystemFileOps(), InputKinds::kFilesOnly, nullptr,
                             config.folder),
              0);
    EXPECT_EQ(alerts, std::vector<std::string>{PathInFolder(settings, "gone.bin")});
}

// A load that fails tells the user, and the code images the image held stay
// in it; only an image without any gets the empty areas.
TEST_F(FlowTest, AFailedLoadKeepsTheCodeImagesTheImageHeld) {
    const ChannelPlan plan = PlanOf(SamplePlan());
    const EpromImage built = Expected(plan);  // with the example code images
    const auto example_modem = CodeArea(built, kModemHalf);
    const auto example_tuneup = CodeArea(built, kTuneupHalf);
    const auto other_modem = test::Pattern(kCodeSize, 41);
    const auto other_tuneup = test::Pattern(kCodeSize, 42);
    const std::vector<std::uint8_t> blank(kCodeSize, 0xFF);
    const std::string other = dir.Path("other");
    fs::create_directories(PathOf(other));
    WriteImage(other + "/radio.bin", WithCode(built, other_modem, other_tuneup));
    WriteImage(other + "/blank.bin", WithCode(built, blank, blank));
    const std::string bad_tuneup_ini = "MODEM=" + dir.Path("modem.bin") + "\nTUNEUP=" + dir.Path("gone.bin") + "\n";

    const sc::DialogStep kOk = sc::Press(kIdOk);
    const struct {
        const char* what;
        std::vector<sc::UserAction> actions;
        std::vector<std::vector<sc::DialogStep>> dialogs;
        std::vector<sc::ChooserAnswer> choosers;
        std::string ini_in_other;  // "" for none
        std::size_t boxes;         // "File Not Found" boxes
        std::vector<std::uint8_t> modem, tuneup;
    } rows[] = {
        {"New at start without QUORVEL.ini: nothing to keep",
         {sc::Menu(kCmdSaveAs), sc::Menu(kCmdNew)},
         {{kOk}},
         {sc::Pick(other + "/x.bin")},
         "",
         1,
         blank,
         blank},
        {"New after New, without QUORVEL.ini: the old code images stay",
         {sc::Menu(kCmdNew), sc::Menu(kCmdSaveAs), sc::Menu(kCmdNew)},
         {Then(TypeAll(SamplePlan()), {kOk}), {kOk}},
         {sc::Pick(other + "/x.bin")},
         "",
         1,
         example_modem,
         example_tuneup},
        {"Update FPGA without QUORVEL.ini: the opened image's code images stay",
         {sc::Menu(kCmdOpen)},
         {{sc::Tick(kUpdateFpgaBox, true), kOk}},
         {sc::Pick(other + "/radio.bin")},
         "",
         1,
         other_modem,
         other_tuneup},
        {"Update FPGA whose tune-up image is missing: neither is replaced",
         {sc::Menu(kCmdOpen)},
         {{sc::Tick(kUpdateFpgaBox, true), kOk}},
         {sc::Pick(other + "/radio.bin")},
         bad_tuneup_ini,
         1,
         other_modem,
         other_tuneup},
        {"Update FPGA of an image without code images: the load as it went",
         {sc::Menu(kCmdOpen)},
         {{sc::Tick(kUpdateFpgaBox, true), kOk}},
         {sc::Pick(other + "/blank.bin")},
         bad_tuneup_ini,
         1,
         example_modem,
         blank},
        {"Update FPGA that works replaces them",
         {sc::Menu(kCmdOpen)},
         {{sc::Tick(kUpdateFpgaBox, true), kOk}},
         {sc::Pick(other + "/radio.bin")},
         "MODEM=" + dir.Path("modem.bin") + "\nTUNEUP=" + dir.Path("tuneup.bin") + "\n",
         0,
         example_modem,
         example_tuneup},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sc::Reset();
        app = std::make_unique<EditorState>();
        fs::current_path(PathOf(dir.path));
        fs::remove(PathOf(other + "/QUORVEL.ini"));
        if (!row.ini_in_other.empty()) test::WriteAll(other + "/QUORVEL.ini", row.ini_in_other);
        script().actions = {row.actions.begin(), row.actions.end()};
        script().actions.push_back(sc::Menu(kCmdExit));
        script().dialogs = {row.dialogs.begin(), row.dialogs.end()};
        script().choosers = {row.choosers.begin(), row.choosers.end()};
        script().answers = std::deque<int>(row.boxes, kIdOk);
        script().answers.push_back(kIdYes);  // quit without saving
        const bool starts_without_ini = row.actions.front().id == kCmdSaveAs;
        if (starts_without_ini) fs::current_path(PathOf(other));
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(
            sc::Calls("MessageBox 'QUORVEL.ini'").size() + sc::Calls("MessageBox '" + dir.Path("gone.bin")).size(),
            row.boxes);
        EXPECT_EQ(CodeArea(app->image, kModemHalf), row.modem);
        EXPECT_EQ(CodeArea(app->image, kTuneupHalf), row.tuneup);
    }
}

// The editor as the desktop entry starts it: in the home folder, with
// QUORVEL.ini and the code images in the settings folder.
TEST_F(FlowTest, ADesktopSessionFromTheHomeFolder) {
    const ChannelPlan plan = PlanOf(SamplePlan());
    const EpromImage built = Expected(plan);  // the example code images, then the plan
    const std::string home = dir.Path("h\xc3\xb6me");
    const std::string settings = QUORVEL_POSIX_OR_WINDOWS(home + "/.config/quorvel", home + "/AppData/Roaming/quorvel");
    const std::string elsewhere = dir.Path("elsewhere");
    fs::create_directories(PathOf(settings));
    fs::create_directories(PathOf(elsewhere));
    for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin"}) {
        fs::copy_file(PathOf(dir.Path(name)), PathOf(settings + "/" + name));
        fs::remove(PathOf(dir.Path(name)));
    }
    const auto radio_modem = test::Pattern(kCodeSize, 51);
    const auto radio_tuneup = test::Pattern(kCodeSize, 52);
    const EpromImage radio = WithCode(built, radio_modem, radio_tuneup);
    WriteImage(home + "/radio.bin", radio);
    fs::current_path(PathOf(home));
    {
        // XDG_CONFIG_HOME empty counts as unset.
        const test::ScopedEnv xdg("XDG_CONFIG_HOME", "");
        const test::ScopedEnv variable(QUORVEL_POSIX_OR_WINDOWS("HOME", "APPDATA"),
                                       QUORVEL_POSIX_OR_WINDOWS(home, home + "/AppData/Roaming"));
        app->settings_folder = app::SettingsFolder(app::EnvironmentNow());
    }
    ASSERT_TRUE(SameFolder(app->settings_folder, settings)) << app->settings_folder;

    ChannelPlan changed = plan;
    changed.memory[0].tx = DecimalValue("28.100");
    EpromImage radio_changed = radio;
    BuildImage(radio_changed, changed);
    const auto move = [](const std::string& from, const std::string& to) {
        return sc::Meanwhile([from, to] { fs::rename(PathOf(from), PathOf(to)); });
    };
    script().actions = {// New, the plan typed, Ok; Save As proposes NONAME.BIN in the home folder.
                        sc::Menu(kCmdNew), sc::Menu(kCmdSaveAs),
                        // The settings folder goes away; Open an image of the home folder, one
                        // value changed, Update FPGA: the box, and the firmware stays.
                        move(settings, settings + ".away"), sc::Menu(kCmdOpen), sc::Menu(kCmdSave),
                        // Back again; Save As elsewhere, and New there still finds the settings.
                        move(settings + ".away", settings), sc::Menu(kCmdSaveAs), sc::Menu(kCmdNew),
                        sc::Menu(kCmdSaveAs), sc::Menu(kCmdExit)};
    script().dialogs = {Then(TypeAll(SamplePlan()), {sc::Press(kIdOk)}),
                        {sc::Type(kTxFieldBase, "28.100"), sc::Tick(kUpdateFpgaBox, true), sc::Press(kIdOk)},
                        Then(TypeAll(SamplePlan()), {sc::Press(kIdOk)})};
    script().choosers = {sc::Pick("NONAME.BIN"), sc::Pick(home + "/radio.bin"), sc::Pick(elsewhere + "/copy.bin"),
                         sc::Pick("NONAME.BIN")};
    script().answers = {kIdOk};
    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(sc::Calls("MessageBox"),
              std::vector<std::string>{"MessageBox 'QUORVEL.ini' caption 'File Not Found' style 0x0000 -> 1"});
    const std::string opened_in[] = {home, home, home, elsewhere};
    ASSERT_EQ(sc::ChooserFolders().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(SameFolder(sc::ChooserFolders()[i], opened_in[i])) << i << ": " << sc::ChooserFolders()[i];
    }
    EXPECT_NE(sc::Calls("GetSaveFileName")[0].find(" file 'NONAME.BIN' "), std::string::npos);
    const auto bytes = [](const EpromImage& image) { return std::vector<std::uint8_t>(image.begin(), image.end()); };
    EXPECT_EQ(test::ReadAll(home + "/NONAME.BIN"), bytes(built));
    EXPECT_EQ(test::ReadAll(home + "/radio.bin"), bytes(radio_changed));
    EXPECT_EQ(test::ReadAll(elsewhere + "/copy.bin"), bytes(radio_changed));
    EXPECT_EQ(test::ReadAll(elsewhere + "/NONAME.BIN"), bytes(built));
    EXPECT_EQ(test::ListDir(settings), (std::vector<std::string>{"QUORVEL.ini", "modem.bin", "tuneup.bin"}));
}

}  // namespace
}  // namespace quorvel::flows
