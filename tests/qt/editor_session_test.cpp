// SPDX-License-Identifier: MIT
// The real program on the offscreen platform, played as a user would: menus,
// the Frequency Selection dialog, the file choosers and the questions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_window.hpp"
#include "app/settings_folder.hpp"
#include "files/config_file.hpp"
#include "files/plan_file.hpp"
#include "flows/fed_fifo.hpp"
#include "image/image_builder.hpp"
#include "image_fixtures.hpp"
#include "qt_driver.hpp"
#include "resources/resources.hpp"
#include "test_support.hpp"

namespace quorvel::qt_test {
namespace {

using namespace resources;

constexpr char kQuitQuestion[] = "Do you want to quit without saving your data?";

std::string ExamplePath(const std::string& name) { return std::string(QUORVEL_EXAMPLES_DIR) + "/" + name; }

std::string Canonical(const std::string& path) {
    return QDir(QString::fromStdString(path)).canonicalPath().toStdString();
}

// The ids of the 32 fields with the texts the example plan gives them.
struct FieldText {
    int id;
    std::string text;
};

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::uint8_t> bytes = test::ReadAll(ExamplePath("plan.txt"));
        std::string error;
        ASSERT_EQ(ParsePlanText(std::string(bytes.begin(), bytes.end()), plan_file, error), 1) << error;
        for (std::size_t i = 0; i < kChannelCount; ++i) {
            const int row = static_cast<int>(i);
            typed.push_back({kTxFieldBase + 3 * row, plan_file.texts[i][0]});
            typed.push_back({kRxFieldBase + 3 * row, plan_file.texts[i][1]});
            typed.push_back({kRcFieldBase + 3 * row, plan_file.texts[i][2]});
            typed.push_back({kTuneupFieldBase + row, plan_file.texts[i][3]});
        }
    }

    // The image File New and Ok make of the example plan, built without the editor.
    EpromImage ExpectedImage() { return test::BuiltImage(plan_file.plan); }

    // Steps shared by the sessions.
    static QMainWindow* Main() { return qobject_cast<QMainWindow*>(TopLevel(app::kWindowClassName)); }

    static bool Choose(int command) {
        QMainWindow* main = Main();
        if (main == nullptr || ActiveModal() != nullptr) return false;
        auto* action = main->findChild<QAction*>(QStringLiteral("cmd%1").arg(command));
        EXPECT_NE(action, nullptr) << "no menu item " << command;
        if (action == nullptr) return true;
        EXPECT_TRUE(action->isEnabled()) << "menu item " << command << " is grayed";
        action->trigger();
        return true;
    }

    void TypePlan(QWidget* dialog, const std::vector<FieldText>& fields) {
        for (const FieldText& f : fields) TypeInto(dialog, f.id, QString::fromStdString(f.text));
    }

    int RunProgram(Driver& driver) {
        driver.Start();
        const int code = app::RunProgram(state);
        EXPECT_TRUE(driver.Finished()) << "the program ended at step '" << driver.Pending() << "'";
        return code;
    }

    test::TempDir dir;
    test::WorkIn work{dir, QUORVEL_EXAMPLES_DIR, {"QUORVEL.ini", "modem.bin", "tuneup.bin"}};
    PlanFile plan_file;
    std::vector<FieldText> typed;
    EditorState state;
};

// New, the plan typed in, Enter, Save As into another folder; then Open of
// the saved file shows the plan again; Exit without a question.
TEST_F(EditorSession, NewTypedPlanIsSavedAsTheBuilderMakesItAndReopens) {
    const EpromImage expected = ExpectedImage();
    ASSERT_TRUE(QDir(QString::fromStdString(dir.path)).mkdir("saved"));
    const std::string saved = Canonical(dir.path + "/saved") + "/plan.bin";

    Driver driver;
    driver.Then("main window", [&] {
        QMainWindow* main = Main();
        if (main == nullptr) return false;
        for (int id : {kCmdSave, kCmdSaveAs, kCmdPrintToFile}) {
            EXPECT_FALSE(main->findChild<QAction*>(QStringLiteral("cmd%1").arg(id))->isEnabled()) << id;
        }
        return true;
    });
    driver.Then("File New", [&] { return Choose(kCmdNew); });
    driver.Then("dialog after New", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        EXPECT_EQ(d->windowTitle(), "NONAME.BIN");
        EXPECT_EQ(d->focusWidget(), Field(d, kTxFieldBase));
        EXPECT_TRUE(Button(d, kUpdateFpgaBox)->isChecked());
        EXPECT_TRUE(Button(d, kRangeCheckBox)->isChecked());
        for (const FieldText& f : typed) EXPECT_EQ(Field(d, f.id)->text(), "") << "field " << f.id;
        TypePlan(d, typed);
        QTest::keyClick(Field(d, kTuneupFieldBase + 7), Qt::Key_Return);
        return true;
    });
    driver.Then("File Save As", [&] { return Choose(kCmdSaveAs); });
    driver.Then("Save As chooser", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("saveChooser"));
        if (c == nullptr) return false;
        EXPECT_EQ(c->windowTitle(), "Save EPROM binary File As");
        EXPECT_EQ(FileNameField(c), "NONAME.BIN");
        EXPECT_EQ(c->selectedNameFilter(), "Binary Files (*.bin)");
        ChooseInFileDialog(c, QString::fromStdString(saved));
        return true;
    });
    driver.Then("saved", [&] {
        if (ActiveModal() != nullptr || !test::Exists(saved)) return false;
        EXPECT_EQ(state.doc.modified, 0);
        return true;
    });
    driver.Then("File Open", [&] { return Choose(kCmdOpen); });
    driver.Then("Open chooser", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("openChooser"));
        if (c == nullptr) return false;
        EXPECT_EQ(c->windowTitle(), "OPENFILENAME");
        EXPECT_EQ(FileNameField(c), "");
        ChooseInFileDialog(c, QString::fromStdString(saved));
        return true;
    });
    driver.Then("dialog after Open", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        EXPECT_EQ(d->windowTitle().toStdString(), saved);
        EXPECT_FALSE(Button(d, kUpdateFpgaBox)->isChecked());
        // The fields show the image's texts: "%6.3f" and "%4u".
        EXPECT_EQ(Field(d, kTxFieldBase + 3 * 4)->text(), "29.500");
        EXPECT_EQ(Field(d, kRcFieldBase + 3 * 2)->text(), "  12");
        for (std::size_t i = 0; i < kChannelCount; ++i) {
            const int row = static_cast<int>(i);
            EXPECT_EQ(Field(d, kTxFieldBase + 3 * row)->text().toStdString(),
                      SlotText(expected, TextSlotOffset(kModemHalf, i, kTxSlot)));
            EXPECT_EQ(Field(d, kRxFieldBase + 3 * row)->text().toStdString(),
                      SlotText(expected, TextSlotOffset(kModemHalf, i, kRxSlot)));
            EXPECT_EQ(Field(d, kRcFieldBase + 3 * row)->text().toStdString(),
                      SlotText(expected, TextSlotOffset(kModemHalf, i, kRcSlot)));
            EXPECT_EQ(Field(d, kTuneupFieldBase + row)->text().toStdString(),
                      SlotText(expected, TextSlotOffset(kTuneupHalf, i, kTxSlot)));
        }
        QTest::keyClick(Field(d, kTxFieldBase), Qt::Key_Escape);
        return true;
    });
    driver.Then("File Exit", [&] { return Choose(kCmdExit); });

    EXPECT_EQ(RunProgram(driver), 0);
    const std::vector<std::uint8_t> file = test::ReadAll(saved);
    ASSERT_EQ(file.size(), kImageSize);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin())) << "the saved image differs from the builder's";
    EXPECT_TRUE(state.image == expected);
    EXPECT_EQ(state.doc.modified, 0);
    EXPECT_EQ(state.doc.current_file_name, saved);
    EXPECT_EQ(QDir::current().canonicalPath().toStdString(), Canonical(dir.path + "/saved"))
        << "the current directory follows the chooser";
}

// Started as the desktop menu starts it: in the home folder, with QUORVEL.ini
// and the code images in ~/.config/quorvel. New finds them there, and Save As
// opens in the home folder, where the image is saved.
TEST_F(EditorSession, FromTheDesktopMenuTheSettingsAreFoundAndTheChooserOpensAtHome) {
    const EpromImage expected = ExpectedImage();
    const std::string home = Canonical(dir.path) + "/home";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home + "/.config/quorvel")));
    for (const char* name : {"QUORVEL.ini", "modem.bin", "tuneup.bin"}) {
        ASSERT_TRUE(QFile::rename(QString::fromStdString(dir.path + "/" + name),
                                  QString::fromStdString(home + "/.config/quorvel/" + name)));
    }
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(home)));
    {
        const test::ScopedEnv xdg("XDG_CONFIG_HOME", "");
        const test::ScopedEnv variable("HOME", home);
        state.settings_folder = app::SettingsFolder(app::EnvironmentNow());
    }
    const std::string saved = home + "/NONAME.BIN";

    Driver driver;
    driver.Then("File New", [&] { return Choose(kCmdNew); });
    driver.Then("dialog after New", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        TypePlan(d, typed);
        QTest::keyClick(Field(d, kTuneupFieldBase + 7), Qt::Key_Return);
        return true;
    });
    driver.Then("File Save As", [&] { return Choose(kCmdSaveAs); });
    driver.Then("Save As chooser", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("saveChooser"));
        if (c == nullptr) return false;
        EXPECT_EQ(c->directory().canonicalPath().toStdString(), home);
        EXPECT_EQ(FileNameField(c), "NONAME.BIN");
        ChooseInFileDialog(c, QString::fromStdString(saved));
        return true;
    });
    driver.Then("saved", [&] { return ActiveModal() == nullptr && test::Exists(saved); });
    driver.Then("File Exit", [&] { return Choose(kCmdExit); });

    EXPECT_EQ(RunProgram(driver), 0);
    const std::vector<std::uint8_t> file = test::ReadAll(saved);
    ASSERT_EQ(file.size(), kImageSize);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin())) << "the saved image differs from the builder's";
}

// Three bad values get three marks from one Ok; the dialog stays open and the
// texts stay as typed; corrected, Ok closes it.
TEST_F(EditorSession, FailedRangeCheckMarksEveryBadFieldAtOnce) {
    struct Bad {
        int id;
        const char* text;
        const char* fixed;
    };
    const Bad bad[] = {
        {kTxFieldBase + 3 * 1, "27.9", "28.5"},
        {kRcFieldBase + 3 * 3, "36", "17"},
        {kTuneupFieldBase + 7, "31", "29.1"},
    };
    std::vector<FieldText> fields = typed;
    for (FieldText& f : fields) {
        for (const Bad& b : bad) {
            if (f.id == b.id) f.text = b.text;
        }
    }
    QWidget* dialog = nullptr;

    Driver driver;
    driver.Then("File New", [&] { return Choose(kCmdNew); });
    driver.Then("dialog", [&] {
        dialog = ShownModal(kFrequencyDialog);
        if (dialog == nullptr) return false;
        TypePlan(dialog, fields);
        QTest::mouseClick(Button(dialog, platform::kIdOk), Qt::LeftButton);
        return true;
    });
    driver.Then("marks after Ok", [&] {
        EXPECT_EQ(ShownModal(kFrequencyDialog), dialog) << "a failed range check keeps the dialog open";
        int marked = 0;
        for (const FieldText& f : fields) {
            QLineEdit* field = Field(dialog, f.id);
            const std::vector<QWidget*> marks = VisibleMarks(field);
            bool is_bad = false;
            for (const Bad& b : bad) is_bad = is_bad || b.id == f.id;
            EXPECT_EQ(marks.size(), is_bad ? 1u : 0u) << "field " << f.id;
            for (QWidget* mark : marks) {
                ++marked;
                EXPECT_EQ(qobject_cast<QLabel*>(mark)->text(), "???????");
                EXPECT_TRUE(field->rect().intersects(mark->geometry()));
            }
            EXPECT_EQ(field->text().toStdString(), f.text) << "field " << f.id;
        }
        EXPECT_EQ(marked, 3);
        // Correcting a field takes its mark away; the others keep theirs.
        TypeInto(dialog, bad[0].id, bad[0].fixed);
        EXPECT_TRUE(VisibleMarks(Field(dialog, bad[0].id)).empty());
        EXPECT_EQ(VisibleMarks(Field(dialog, bad[1].id)).size(), 1u);
        TypeInto(dialog, bad[1].id, bad[1].fixed);
        TypeInto(dialog, bad[2].id, bad[2].fixed);
        QTest::mouseClick(Button(dialog, platform::kIdOk), Qt::LeftButton);
        return true;
    });
    driver.Then("dialog closed", [&] { return ActiveModal() == nullptr; });
    driver.Then("File Exit", [&] { return Choose(kCmdExit); });
    driver.Then("question", [&] {
        auto* box = ActiveModalAs<QMessageBox>();
        if (box == nullptr) return false;
        ClickMessageBoxButton(box, QMessageBox::Yes);
        return true;
    });

    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_EQ(state.plan.memory[1].tx, 28.5);
    EXPECT_EQ(state.plan.memory[3].rc, 17);
    EXPECT_EQ(state.plan.tuneup[7].tx, 29.1);
    EXPECT_EQ(SlotText(state.image, TextSlotOffset(kModemHalf, 1, kTxSlot)), "28.500");
}

// Exit and the close box ask before unsaved data goes; No keeps the window.
TEST_F(EditorSession, UnsavedChangesAreAskedAboutOnExitAndOnTheCloseBox) {
    auto answer = [](QMessageBox::StandardButton button) {
        return [button] {
            auto* box = ActiveModalAs<QMessageBox>();
            if (box == nullptr) return false;
            EXPECT_EQ(box->text(), kQuitQuestion);
            EXPECT_EQ(box->windowTitle(), " ");  // shown empty: Qt names an empty title after the program
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            ClickMessageBoxButton(box, button);
            return true;
        };
    };
    Driver driver;
    driver.Then("File New", [&] { return Choose(kCmdNew); });
    driver.Then("dialog", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        TypePlan(d, typed);
        QTest::keyClick(Field(d, kTxFieldBase), Qt::Key_Enter);
        return true;
    });
    driver.Then("modified", [&] { return ActiveModal() == nullptr && state.doc.modified == 1; });
    driver.Then("File Exit", [&] { return Choose(kCmdExit); });
    // The box has no Cancel: Escape leaves it open.
    QPointer<QMessageBox> asked;
    QElapsedTimer since_escape;
    driver.Then("Escape", [&] {
        asked = ActiveModalAs<QMessageBox>();
        if (asked == nullptr) return false;
        QTest::keyClick(asked, Qt::Key_Escape);
        since_escape.start();
        return true;
    });
    driver.Then("still asking", [&] {
        if (since_escape.elapsed() < 200) return false;
        EXPECT_TRUE(asked != nullptr && asked->isVisible()) << "Escape closed the box";
        EXPECT_EQ(ActiveModal(), asked.data());
        EXPECT_EQ(state.doc.modified, 1);
        return true;
    });
    driver.Then("answer No", answer(QMessageBox::No));
    driver.Then("still running", [&] {
        if (ActiveModal() != nullptr) return false;
        EXPECT_NE(Main(), nullptr) << "No keeps the window";
        EXPECT_EQ(state.doc.modified, 1);
        Later([] {
            if (QMainWindow* main = Main()) main->close();  // the close box
        });
        return true;
    });
    driver.Then("answer Yes", answer(QMessageBox::Yes));

    EXPECT_EQ(RunProgram(driver), 0);
    EXPECT_EQ(Main(), nullptr);
}

// A FIFO typed into the Open chooser is refused at once: the window's thread
// does not wait for the program feeding it, and the document stays as it was.
TEST_F(EditorSession, OpenOfAFifoIsRefusedAtOnceAndTheWindowStaysResponsive) {
    const std::string fifo = Canonical(dir.path) + "/feed.bin";
    // A writer holds it open and has written nothing yet: an editor that read
    // it would stand still until the writer let go (here after 30 s), then
    // open an empty image.
    test::FedFifo fed(fifo, {}, std::chrono::seconds(30));

    // The longest the event loop went without turning, from Open on.
    QTimer ticker;
    QElapsedTimer since_tick;
    qint64 longest_gap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });

    Driver driver;
    driver.Then("File Open", [&] { return Choose(kCmdOpen); });
    driver.Then("Open chooser", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("openChooser"));
        if (c == nullptr) return false;
        since_tick.start();
        ticker.start(20);
        ChooseInFileDialog(c, QString::fromStdString(fifo));
        return true;
    });
    driver.Then("refusal", [&] {
        QWidget* modal = ActiveModal();
        if (modal == nullptr || modal->objectName() == "openChooser") return false;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            ADD_FAILURE() << "the FIFO was read and opened: " << modal->objectName().toStdString() << " shown";
            Later([modal] { QTest::keyClick(modal, Qt::Key_Escape); });  // so that the run can end
            return true;
        }
        EXPECT_EQ(box->windowTitle(), "Open");
        EXPECT_EQ(box->text().toStdString(),
                  "Could not open " + fifo + ":\nit is a FIFO (named pipe), not a regular file");
        ClickMessageBoxButton(box, QMessageBox::Ok);
        return true;
    });
    driver.Then("window still there", [&] {
        if (ActiveModal() != nullptr) return false;
        EXPECT_NE(Main(), nullptr);
        ticker.stop();
        return true;
    });
    driver.Then("File Exit", [&] { return Choose(kCmdExit); });

    EXPECT_EQ(RunProgram(driver), 0);
    // Generous, for valgrind; a read would stand still for 30 s.
    EXPECT_LT(longest_gap, 10000) << "the event loop stood still for " << longest_gap << " ms";
    EXPECT_EQ(state.doc.current_file_name, "");
    EXPECT_EQ(state.doc.modified, 0);
    EXPECT_TRUE(state.image == EpromImage{});
}

int OpenWithoutMemory(const char*, bool, Handle*, FileFacts*) { throw std::bad_alloc(); }

int DialogProcThatThrows(platform::Window, platform::Msg msg, std::uintptr_t, std::intptr_t) {
    if (msg == platform::Msg::kCommand) throw std::runtime_error("no room for the plan");
    return msg == platform::Msg::kInitDialog ? 1 : 0;
}

// An exception out of a procedure that one of Qt's events called (a menu
// command, a dialog's button) does not go through Qt: it is told on
// standard error and in a message box, and the program ends with status 1.
// In the real program, with the main window's menu behind the dialog: Alt+F
// and S (File Save, as a user tries it) type nothing into the focused field.
TEST_F(EditorSession, AltAndMenuLettersTypeNothingIntoTheDialog) {
    Driver driver;
    driver.Then("File New", [&] { return Choose(kCmdNew); });
    driver.Then("dialog", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        TypeInto(d, kTxFieldBase, "29.5");
        QLineEdit* tx = Field(d, kTxFieldBase);
        STEP_ASSERT(QApplication::focusWidget() == tx);
        PressAltFThenS(tx);
        EXPECT_EQ(tx->text(), "29.5");
        EXPECT_EQ(ActiveModal(), d) << "the dialog stays the window in use";
        QTest::keyClick(tx, Qt::Key_Escape);  // Cancel
        return true;
    });
    driver.Then("File Exit", [&] { return Choose(kCmdExit); });  // Cancel left nothing to save
    EXPECT_EQ(RunProgram(driver), 0);
}

// The ink of each line of text in a picture of a label: its leftmost and
// rightmost dark column, lines being runs of rows that hold ink.
struct InkLine {
    int left;
    int right;
    double Centre() const { return (left + right) / 2.0; }
};

std::vector<InkLine> InkLines(const QImage& image) {
    std::vector<InkLine> lines;
    bool in_line = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = image.width();
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (right < 0) {
            in_line = false;
            continue;
        }
        if (!in_line) lines.push_back({left, right});
        in_line = true;
        lines.back().left = std::min(lines.back().left, left);
        lines.back().right = std::max(lines.back().right, right);
    }
    return lines;
}

// Help About: the two notice lines stand centred under the title, as their
// leading blanks mean them to.
TEST_F(EditorSession, AboutBoxCentresItsNoticeLinesUnderTheTitle) {
    Driver driver;
    driver.Then("Help About", [&] { return Choose(kCmdAbout); });
    driver.Then("About box", [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownModal("messageBox"));
        if (box == nullptr) return false;
        EXPECT_EQ(box->windowTitle(), app::kAboutCaption);
        EXPECT_TRUE(box->text().startsWith(app::kWindowTitle));
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        STEP_ASSERT(label != nullptr);
        const QImage picture = label->grab().toImage();
        if (const QByteArray shots = qgetenv("QUORVEL_TEST_PICTURES"); !shots.isEmpty()) {
            box->grab().save(QString::fromLocal8Bit(shots) + "/about-box.png");
        }
        const std::vector<InkLine> lines = InkLines(picture);
        STEP_ASSERT(lines.size() == 3u);
        EXPECT_NEAR(lines[1].Centre(), lines[0].Centre(), 3.0) << "first notice line";
        EXPECT_NEAR(lines[2].Centre(), lines[0].Centre(), 3.0) << "second notice line";
        EXPECT_GT(lines[1].left, lines[0].left + 10) << "the notice is narrower than the title";
        ClickMessageBoxButton(box, QMessageBox::Ok);
        return true;
    });
    driver.Then("File Exit", [&] { return Choose(kCmdExit); });
    EXPECT_EQ(RunProgram(driver), 0);
}

TEST_F(EditorSession, AnExceptionInAProcedureIsToldAndEndsTheProgramWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a child process of its own, not a fork of this Qt
    // Answers the box, telling the parent what it said through this child's standard error.
    auto answer_box = [] {
        auto* box = ActiveModalAs<QMessageBox>();
        if (box == nullptr) return false;
        std::fprintf(stderr, "box '%s': '%s'\n", box->windowTitle().toUtf8().constData(),
                     box->text().toUtf8().constData());
        ClickMessageBoxButton(box, QMessageBox::Ok);
        return true;
    };
    auto command_out_of_memory = [&] {
        state.file_ops.open_input = OpenWithoutMemory;  // New's first file call
        Driver driver;
        driver.Then("File New", [&] { return Choose(kCmdNew); });
        driver.Then("message box", answer_box);
        RunProgram(driver);
    };
    auto dialog_button_throws = [&] {
        Driver driver;
        driver.Then("dialog", [&] {
            QWidget* d = ShownModal(kFrequencyDialog);
            if (d == nullptr) return false;
            Later([d] { QTest::mouseClick(Button(d, platform::kIdOk), Qt::LeftButton); });
            return true;
        });
        driver.Then("message box", answer_box);
        driver.Start();
        const platform::DialogProcInstance proc = platform::MakeDialogProcInstance(DialogProcThatThrows);
        platform::DialogBoxParam(kFrequencyDialog, 0, proc, 0);
    };
    const std::string ends = "\nThe editor must close; changes not saved are lost.'";
    EXPECT_EXIT(
        {
            command_out_of_memory();
            std::_Exit(0);  // the program went on
        },
        ::testing::ExitedWithCode(1), "quorvel: out of memory\n.*box 'quorvel': 'quorvel: out of memory" + ends);
    EXPECT_EXIT(
        {
            dialog_button_throws();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        "quorvel: no room for the plan\n.*box 'quorvel': 'quorvel: no room for the plan" + ends);
}

}  // namespace
}  // namespace quorvel::qt_test
