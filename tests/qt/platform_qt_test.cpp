// SPDX-License-Identifier: MIT
// The Qt backend on its own, driven through the platform functions with
// small window and dialog procedures of the tests' own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "qt_driver.hpp"
#include "resources/resources.hpp"
#include "test_support.hpp"

namespace quorvel::qt_test {
namespace {

namespace pf = platform;
using pf::Msg;
using pf::Window;
using namespace resources;

struct Message {
    Msg msg;
    std::uintptr_t wparam;
    std::intptr_t lparam;
};

// What the procedures were sent, and what they do with it.
std::vector<Message> g_messages;
std::function<std::intptr_t(Window, Msg, std::uintptr_t, std::intptr_t)> g_handler;

std::intptr_t TestWindowProc(Window w, Msg m, std::uintptr_t wp, std::intptr_t lp) {
    g_messages.push_back({m, wp, lp});
    return g_handler ? g_handler(w, m, wp, lp) : 0;
}

int TestDialogProc(Window w, Msg m, std::uintptr_t wp, std::intptr_t lp) {
    return static_cast<int>(TestWindowProc(w, m, wp, lp));
}

std::vector<Message> Commands() {
    std::vector<Message> out;
    for (const Message& m : g_messages) {
        if (m.msg == Msg::kCommand) out.push_back(m);
    }
    return out;
}

class QtPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        g_handler = nullptr;
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        old_cwd_ = buf;
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
        g_handler = nullptr;
    }

    // Runs the frequency dialog's template with the test procedure while the
    // driver plays the user.
    int RunDialog(Driver& driver, std::intptr_t param = 0) {
        const pf::DialogProcInstance instance = pf::MakeDialogProcInstance(TestDialogProc);
        EXPECT_NE(instance, 0u);
        driver.Start();
        const int result = pf::DialogBoxParam(kFrequencyDialog, 0, instance, param);
        pf::FreeDialogProcInstance(instance);
        EXPECT_TRUE(driver.Finished()) << "the dialog ended at step '" << driver.Pending() << "'";
        return result;
    }

    // Runs the dialog with texts put into its fields at kInitDialog; once it
    // is shown, check gets its handle and its widget (a STEP_ASSERT in check
    // ends the step), and the dialog ends.
    void RunDialogWithTexts(const std::vector<std::pair<int, std::string>>& texts,
                            const std::function<bool(Window, QWidget*)>& check) {
        Window dialog = 0;
        g_handler = [&](Window w, Msg m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
            if (m == Msg::kInitDialog) {
                dialog = w;
                for (const auto& [id, text] : texts) pf::SetDlgItemText(w, id, text);
            }
            return 1;
        };
        Driver driver;
        driver.Then("dialog shown", [&] {
            QWidget* d = ShownModal(kFrequencyDialog);
            if (d == nullptr) return false;
            check(dialog, d);
            pf::EndDialog(dialog, 0);
            return true;
        });
        RunDialog(driver);
    }

    test::TempDir dir;
    std::string old_cwd_;
};

QString Name(const QWidget* w) { return w != nullptr ? w->objectName() : QStringLiteral("<none>"); }

// ---- dialogs from the template --------------------------------------------

TEST_F(QtPlatform, DialogIsLaidOutFromTheTemplateWithItsTabOrder) {
    Window dialog = 0;
    g_handler = [&](Window w, Msg m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (m == Msg::kInitDialog) dialog = w;
        return 1;  // the platform gives the first tab stop the focus
    };
    Driver driver;
    driver.Then("dialog shown", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        EXPECT_EQ(d->windowTitle(), "Frequency Selection");

        // Four columns of fields in eight rows, in template order.
        QRect previous_row;
        for (int row = 0; row < 8; ++row) {
            const QRect tx = Field(d, kTxFieldBase + 3 * row)->geometry();
            const QRect rx = Field(d, kRxFieldBase + 3 * row)->geometry();
            const QRect rc = Field(d, kRcFieldBase + 3 * row)->geometry();
            const QRect tune = Field(d, kTuneupFieldBase + row)->geometry();
            EXPECT_EQ(tx.top(), rx.top()) << "row " << row;
            EXPECT_EQ(tx.top(), rc.top()) << "row " << row;
            EXPECT_EQ(tx.top(), tune.top()) << "row " << row;
            EXPECT_LT(tx.right(), rx.left()) << "row " << row;
            EXPECT_LT(rx.right(), rc.left()) << "row " << row;
            EXPECT_LT(rc.right(), tune.left()) << "row " << row;
            EXPECT_EQ(tx.left(), Field(d, kTxFieldBase)->x()) << "row " << row;
            EXPECT_EQ(rx.left(), Field(d, kRxFieldBase)->x()) << "row " << row;
            if (row > 0) {
                EXPECT_LT(previous_row.bottom(), tx.top()) << "row " << row;
            }
            previous_row = tx;
        }
        // Dialog units scale with the font: the template's proportions hold.
        const double width_ratio = static_cast<double>(d->width()) / Field(d, kTxFieldBase)->width();
        const double height_ratio = static_cast<double>(d->height()) / Field(d, kTxFieldBase)->height();
        EXPECT_NEAR(width_ratio, 287.0 / 45.0, 0.3);
        EXPECT_NEAR(height_ratio, 216.0 / 12.0, 0.8);

        const DialogTemplate& tmpl = *FindDialog(kFrequencyDialog);
        for (const ControlTemplate& ctl : tmpl.controls) {
            if (ctl.id == -1) continue;
            QWidget* w = d->findChild<QWidget*>(QStringLiteral("ctl%1").arg(ctl.id));
            STEP_ASSERT(w != nullptr);
            EXPECT_TRUE(d->rect().contains(w->geometry())) << "control " << ctl.id << " lies outside the dialog";
            if (ctl.kind == ControlKind::kEdit) {
                EXPECT_TRUE(qobject_cast<QLineEdit*>(w)->hasFrame()) << ctl.id;
            }
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                EXPECT_FALSE(button->autoDefault()) << ctl.id;
                EXPECT_FALSE(button->isDefault()) << ctl.id;
            }
        }
        for (int id : {kUpdateFpgaBox, kRangeCheckBox, platform::kIdOk, platform::kIdCancel}) {
            EXPECT_EQ(Button(d, id)->focusPolicy(), Qt::ClickFocus) << "control " << id << " is a tab stop";
        }
        QLabel* heading = nullptr;
        for (QLabel* label : d->findChildren<QLabel*>()) {
            if (label->text() == "TX Freq (MHZ)") heading = label;
        }
        STEP_ASSERT(heading != nullptr);
        EXPECT_LT(heading->geometry().bottom(), Field(d, kTxFieldBase)->y());

        // Tab walks the 24 channel fields row by row, the tune-up column,
        // "Copy From RX", and round again.
        std::vector<QString> expected;
        for (int id = kTxFieldBase + 1; id <= kRcFieldBase + 3 * 7; ++id)
            expected.push_back(QStringLiteral("ctl%1").arg(id));
        for (int i = 0; i < 8; ++i) expected.push_back(QStringLiteral("ctl%1").arg(kTuneupFieldBase + i));
        expected.push_back(QStringLiteral("ctl%1").arg(kCopyFromRxButton));
        expected.push_back(QStringLiteral("ctl%1").arg(kTxFieldBase));
        EXPECT_EQ(Name(d->focusWidget()), "ctl201");
        std::vector<QString> walked;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            walked.push_back(Name(d->focusWidget()));
        }
        EXPECT_EQ(walked, expected);
        pf::EndDialog(dialog, 7);
        return true;
    });
    EXPECT_EQ(RunDialog(driver, 77), 7);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.front().msg, Msg::kInitDialog);
    EXPECT_EQ(g_messages.front().lparam, 77);
}

TEST_F(QtPlatform, KeysButtonsAndTheCloseBoxBecomeMessages) {
    g_handler = [](Window w, Msg m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (m == Msg::kInitDialog) {
            pf::SetFocusToItem(w, kTuneupFieldBase + 7);
            return 0;  // the focus stays where it was put
        }
        if (m == Msg::kClose) pf::EndDialog(w, 42);
        return 1;
    };
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        int command;
    };
    const std::vector<Case> cases = {
        {"Return in a field", [](QWidget* d) { QTest::keyClick(Field(d, kTxFieldBase), Qt::Key_Return); }, pf::kIdOk},
        {"Enter in the multi-line field",
         [](QWidget* d) { QTest::keyClick(Field(d, kTuneupFieldBase + 1), Qt::Key_Enter); }, pf::kIdOk},
        {"Return on a button", [](QWidget* d) { QTest::keyClick(Button(d, kCopyFromRxButton), Qt::Key_Return); },
         pf::kIdOk},
        {"Escape", [](QWidget* d) { QTest::keyClick(Field(d, kRxFieldBase), Qt::Key_Escape); }, pf::kIdCancel},
        {"click on Copy From RX", [](QWidget* d) { QTest::mouseClick(Button(d, kCopyFromRxButton), Qt::LeftButton); },
         kCopyFromRxButton},
        {"click on Cancel", [](QWidget* d) { QTest::mouseClick(Button(d, platform::kIdCancel), Qt::LeftButton); },
         pf::kIdCancel},
        {"click on Range Check", [](QWidget* d) { QTest::mouseClick(Button(d, kRangeCheckBox), Qt::LeftButton); },
         kRangeCheckBox},
    };
    Driver driver;
    driver.Then("dialog shown", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        EXPECT_EQ(Name(d->focusWidget()), QStringLiteral("ctl%1").arg(kTuneupFieldBase + 7));
        for (const Case& c : cases) {
            g_messages.clear();
            c.act(d);
            const std::vector<Message> commands = Commands();
            EXPECT_EQ(commands.size(), 1u) << c.what;
            STEP_ASSERT(commands.size() == 1u);
            EXPECT_EQ(commands[0].wparam, static_cast<std::uintptr_t>(c.command)) << c.what;
            EXPECT_EQ(ShownModal(kFrequencyDialog), d) << c.what << " ended the dialog";
        }
        EXPECT_TRUE(Button(d, kRangeCheckBox)->isChecked()) << "an automatic check box ticks itself";
        g_messages.clear();
        d->close();  // the close box
        return true;
    });
    EXPECT_EQ(RunDialog(driver), 42);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].msg, Msg::kClose);
}

TEST_F(QtPlatform, TextsAreLatin1BytesAndRoundTrip) {
    std::string every_byte;
    for (int b = 1; b <= 0xFF; ++b) every_byte.push_back(static_cast<char>(b));
    Window dialog = 0;
    g_handler = [&](Window w, Msg m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (m == Msg::kInitDialog) dialog = w;
        return 1;
    };
    Driver driver;
    driver.Then("dialog shown", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        pf::SetDlgItemText(dialog, kTxFieldBase, every_byte);
        EXPECT_EQ(pf::GetDlgItemText(dialog, kTxFieldBase, 1000), every_byte);
        EXPECT_EQ(pf::GetDlgItemText(dialog, kTxFieldBase, 30), every_byte.substr(0, 30));
        EXPECT_EQ(Field(d, kTxFieldBase)->cursorPosition(), 0) << "a long text shows its start";

        pf::SetDlgItemText(dialog, kRcRangeLabel, "1..35");
        EXPECT_EQ(pf::GetDlgItemText(dialog, kRcRangeLabel, 30), "1..35");

        // What the user types outside Latin-1 reads back as '?'.
        TypeInto(d, kRxFieldBase, QString::fromUtf8("29\u20ac5"));
        EXPECT_EQ(pf::GetDlgItemText(dialog, kRxFieldBase, 30), "29?5");

        pf::CheckDlgButton(dialog, kUpdateFpgaBox, true);
        EXPECT_TRUE(pf::IsDlgButtonChecked(dialog, kUpdateFpgaBox));
        pf::CheckDlgButton(dialog, kUpdateFpgaBox, false);
        EXPECT_FALSE(pf::IsDlgButtonChecked(dialog, kUpdateFpgaBox));

        pf::SetWindowText(dialog, "radio/caf\xe9 [*] x.bin");
        EXPECT_EQ(d->windowHandle()->title(), QString::fromUtf8("radio/caf\u00e9 [*] x.bin"));
        pf::EndDialog(dialog, 0);
        return true;
    });
    RunDialog(driver);
}

// Typing stops where the field is full: the field never scrolls, so what was
// typed is all in sight. A text the program put there that is wider can still
// be shortened.
TEST_F(QtPlatform, AFieldTakesOnlyAsMuchTextAsItShows) {
    Window dialog = 0;
    g_handler = [&](Window w, Msg m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (m == Msg::kInitDialog) dialog = w;
        return 1;
    };
    Driver driver;
    driver.Then("dialog shown", [&] {
        QWidget* d = ShownModal(kFrequencyDialog);
        if (d == nullptr) return false;
        for (const QString& typed : {QStringLiteral("1234567890123456789012345678901234567890"),
                                     QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")}) {
            SCOPED_TRACE(typed.toStdString());
            QLineEdit* tx = Field(d, kTxFieldBase);
            TypeInto(d, kTxFieldBase, QString());
            tx->repaint();  // the line edit scrolls when it paints
            const int empty_cursor = tx->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            TypeInto(d, kTxFieldBase, typed);
            const QString kept = tx->text();
            tx->repaint();
            EXPECT_GT(kept.size(), 2);
            EXPECT_LT(kept.size(), typed.size());
            EXPECT_TRUE(typed.startsWith(kept)) << kept.toStdString();
            // Not scrolled: the cursor stands as far right as the text is wide,
            // and inside the field.
            const int text_width = tx->fontMetrics().horizontalAdvance(kept);
            EXPECT_NEAR(tx->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() - empty_cursor, text_width,
                        1);
            EXPECT_LE(tx->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), tx->contentsRect().right());
            EXPECT_LE(text_width, tx->contentsRect().width());
            // Backspace still works at the end of a full field.
            QTest::keyClick(tx, Qt::Key_Backspace);
            EXPECT_EQ(tx->text(), kept.left(kept.size() - 1));
        }
        const std::string wide(40, '9');
        pf::SetDlgItemText(dialog, kRxFieldBase, wide);
        QLineEdit* rx = Field(d, kRxFieldBase);
        rx->setFocus();
        rx->end(false);
        QTest::keyClick(rx, Qt::Key_Backspace);
        EXPECT_EQ(pf::GetDlgItemText(dialog, kRxFieldBase, 100), wide.substr(0, 39));
        QTest::keyClick(rx, Qt::Key_9);
        EXPECT_EQ(pf::GetDlgItemText(dialog, kRxFieldBase, 100), wide.substr(0, 39)) << "a wide text grows no wider";
        pf::EndDialog(dialog, 0);
        return true;
    });
    RunDialog(driver);
}

// With the dialog open, Alt and a letter (a menu's mnemonic) types nothing into
// the focused field.
TEST_F(QtPlatform, AltAndALetterTypeNothingIntoAField) {
    RunDialogWithTexts({{kTxFieldBase, "29.5"}}, [](Window, QWidget* d) {
        QLineEdit* tx = Field(d, kTxFieldBase);
        tx->setFocus();
        tx->end(false);
        STEP_ASSERT(QApplication::focusWidget() == tx);
        PressAltFThenS(tx);
        EXPECT_EQ(tx->text(), "29.5");
        EXPECT_EQ(QApplication::focusWidget(), tx);
        QTest::keyClick(tx, Qt::Key_0);  // plain letters and digits still type
        EXPECT_EQ(tx->text(), "29.50");
        return true;
    });
}

TEST_F(QtPlatform, MarksLieOverAFieldUntilItChanges) {
    RunDialogWithTexts({{kTxFieldBase, "27.9"}, {kRxFieldBase, "31"}}, [](Window dialog, QWidget* d) {
        QLineEdit* tx = Field(d, kTxFieldBase);
        QLineEdit* rx = Field(d, kRxFieldBase);
        pf::DrawTextOverItem(dialog, kTxFieldBase, 4, 4, "???????");
        pf::DrawTextOverItem(dialog, kTxFieldBase, 4, 4, "???????");  // the second Ok's mark
        pf::DrawTextOverItem(dialog, kRxFieldBase, 4, 4, "???????");
        std::vector<QWidget*> marks = VisibleMarks(tx);
        STEP_ASSERT(marks.size() == 1u);
        auto* mark = qobject_cast<QLabel*>(marks[0]);
        EXPECT_EQ(mark->text(), "???????");
        EXPECT_TRUE(tx->rect().contains(mark->geometry())) << "the mark lies within the field";
        EXPECT_GE(mark->x(), 4);
        EXPECT_GE(mark->y(), 4);
        EXPECT_EQ(pf::GetDlgItemText(dialog, kTxFieldBase, 30), "27.9") << "the field's text is untouched";
        // Opaque: on screen the mark's rectangle shows the mark alone.
        const QImage field_shot = tx->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage mark_shot = mark->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(field_shot.copy(mark->geometry()), mark_shot);

        // Typing into one field takes its mark away and leaves the other's.
        QTest::keyClick(tx, Qt::Key_End);
        QTest::keyClick(tx, Qt::Key_Backspace);
        EXPECT_TRUE(VisibleMarks(tx).empty());
        EXPECT_EQ(VisibleMarks(rx).size(), 1u);
        // Setting a text repaints the field, even the same text.
        pf::SetDlgItemText(dialog, kRxFieldBase, "31");
        EXPECT_TRUE(VisibleMarks(rx).empty());
        return true;
    });
}

TEST_F(QtPlatform, DialogThatCannotBeMadeReturnsMinusOne) {
    const pf::DialogProcInstance instance = pf::MakeDialogProcInstance(TestDialogProc);
    EXPECT_EQ(pf::DialogBoxParam("NoSuchDialog", 0, instance, 0), -1);
    pf::FreeDialogProcInstance(instance);
    EXPECT_EQ(pf::DialogBoxParam(kFrequencyDialog, 0, instance, 0), -1) << "a freed instance";
    EXPECT_EQ(pf::MakeDialogProcInstance(nullptr), 0u);
    EXPECT_TRUE(g_messages.empty());
}

// ---- message boxes ---------------------------------------------------------

TEST_F(QtPlatform, MessageBoxShowsStyleAndReturnsTheAnswer) {
    struct Case {
        unsigned style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int result;
    };
    const Case cases[] = {
        {pf::kMbOk | pf::kMbIconInformation, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, pf::kIdOk},
        {pf::kMbIconHand, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, pf::kIdOk},
        {pf::kMbIconExclamation, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, pf::kIdOk},
        {pf::kMbOk, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, pf::kIdOk},
        {pf::kMbYesNo | pf::kMbIconQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Yes, pf::kIdYes},
        {pf::kMbYesNo | pf::kMbIconQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         pf::kIdNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style);
        Driver driver;
        driver.Then("box shown", [&] {
            auto* box = qobject_cast<QMessageBox*>(ShownModal("messageBox"));
            if (box == nullptr) return false;
            EXPECT_EQ(box->windowTitle(), "WARNING");
            EXPECT_EQ(box->text(), QString::fromUtf8("GetOpenFileName returned Error #12291\nsecond line <b>\u00e9"));
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            ClickMessageBoxButton(box, c.press);
            return true;
        });
        driver.Start();
        EXPECT_EQ(pf::MessageBox(0, "GetOpenFileName returned Error #12291\nsecond line <b>\xe9", "WARNING", c.style),
                  c.result);
        EXPECT_TRUE(driver.Finished());
    }
}

// A Yes/No box has no close answer: its close box (the window system's close
// request, as Alt+F4 makes it too) and Escape leave it open, and only Yes or
// No end it. An Ok box closes by its close box, answering Ok.
TEST_F(QtPlatform, AYesNoBoxIsEndedOnlyByItsButtons) {
    struct Case {
        const char* what;
        unsigned style;
        std::function<void(QMessageBox*)> way_out;
        bool stays_open;
        int result;
    };
    const auto close_request = [](QMessageBox* box) { box->windowHandle()->close(); };
    const auto close_widget = [](QMessageBox* box) { box->close(); };
    const auto escape = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
    const Case cases[] = {
        {"Yes/No: the close box, then Yes", pf::kMbYesNo | pf::kMbIconQuestion, close_request, true, pf::kIdYes},
        {"Yes/No: close, then Yes", pf::kMbYesNo, close_widget, true, pf::kIdYes},
        {"Yes/No: Escape, then Yes", pf::kMbYesNo | pf::kMbIconQuestion, escape, true, pf::kIdYes},
        {"Ok: the close box", pf::kMbOk | pf::kMbIconExclamation, close_request, false, pf::kIdOk},
        {"Ok: Escape", pf::kMbOk, escape, false, pf::kIdOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver driver;
        driver.Then("box shown", [&] {
            auto* box = qobject_cast<QMessageBox*>(ShownModal("messageBox"));
            if (box == nullptr) return false;
            c.way_out(box);
            EXPECT_EQ(box->isVisible(), c.stays_open);
            if (box->isVisible()) ClickMessageBoxButton(box, QMessageBox::Yes);
            return true;
        });
        driver.Start();
        EXPECT_EQ(pf::MessageBox(0, "Do you want to quit without saving your data?", "", c.style), c.result);
        EXPECT_TRUE(driver.Finished());
    }
}

// The title bar shows the whole caption: the box is at least as wide as the
// caption's text with room for the title bar's buttons. An empty caption is
// shown empty, not as the program's name (Qt's stand-in for an empty title).
TEST_F(QtPlatform, MessageBoxIsAsWideAsItsCaptionAndAnEmptyCaptionStaysEmpty) {
    struct Case {
        const char* caption;
        const char* text;
        QString title;  // what the window is titled
    };
    const Case cases[] = {
        {"File Not Found", "QUORVEL.ini", "File Not Found"},
        {"A caption that is a good deal longer than the text under it", "x",
         "A caption that is a good deal longer than the text under it"},
        {"", "Do you want to quit without saving your data?", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Driver driver;
        driver.Then("box shown", [&] {
            auto* box = qobject_cast<QMessageBox*>(ShownModal("messageBox"));
            if (box == nullptr) return false;
            EXPECT_EQ(box->windowTitle(), c.title);
            EXPECT_EQ(box->windowHandle()->title(), c.title);
            // Three title bar buttons of at least 20 pixels, and a margin.
            const int caption_width = QFontMetrics(box->font()).horizontalAdvance(QString::fromUtf8(c.caption));
            EXPECT_GE(box->width(), caption_width + 80);
            if (const QByteArray shots = qgetenv("QUORVEL_TEST_PICTURES"); !shots.isEmpty()) {
                box->grab().save(
                    QStringLiteral("%1/box-%2.png").arg(QString::fromLocal8Bit(shots)).arg(c.title.size()));
            }
            ClickMessageBoxButton(box, QMessageBox::Ok);
            return true;
        });
        driver.Start();
        EXPECT_EQ(pf::MessageBox(0, c.text, c.caption, pf::kMbIconExclamation | pf::kMbOk), pf::kIdOk);
        EXPECT_TRUE(driver.Finished());
    }
}

// ---- the main window -------------------------------------------------------

// Registers TESTCLASS (its menu the main menu), creates its window and shows
// it; *main is the Qt window.
Window CreateTestWindow(QMainWindow** main) {
    pf::WindowClass cls;
    cls.name = "TESTCLASS";
    cls.proc = TestWindowProc;
    cls.menu = kMainMenu;
    EXPECT_EQ(pf::RegisterWindowClass(cls), 1);
    const Window window =
        pf::CreateMainWindow("TESTCLASS", "Test Title", pf::kDefaultPosition, pf::kDefaultPosition, 426, 160);
    EXPECT_NE(window, 0u);
    pf::ShowWindow(window);
    *main = qobject_cast<QMainWindow*>(TopLevel("TESTCLASS"));
    EXPECT_NE(*main, nullptr);
    return window;
}

TEST_F(QtPlatform, MainWindowComesFromItsClass) {
    pf::WindowClass bad;
    bad.name = "TESTCLASS";
    bad.proc = TestWindowProc;
    bad.menu = "NO_SUCH_MENU";
    EXPECT_EQ(pf::RegisterWindowClass(bad), 0);
    EXPECT_EQ(pf::CreateMainWindow("NO_SUCH_CLASS", "x", 0, 0, 10, 10), 0u);

    Window created_with = 0;
    g_handler = [&](Window w, Msg m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (m == Msg::kCreate) created_with = w;
        return 0;
    };
    QMainWindow* main = nullptr;
    const Window window = CreateTestWindow(&main);
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages[0].msg, Msg::kCreate) << "kCreate arrives before CreateMainWindow returns";
    EXPECT_EQ(created_with, window);
    EXPECT_EQ(main->windowTitle(), "Test Title");
    EXPECT_EQ(main->size(), QSize(426, 160));
    EXPECT_EQ(main->centralWidget()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(main->centralWidget()->autoFillBackground());

    // The menu as the resource has it: File at the left, Help at the right,
    // in one bar.
    const QList<QAction*> bar = main->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[0]->text(), "&File");
    EXPECT_TRUE(bar[1]->isSeparator());
    EXPECT_EQ(bar[2]->text(), "&Help");
    QStringList file_items;
    for (QAction* a : bar[0]->menu()->actions()) {
        file_items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString() << " has an accelerator";
    }
    EXPECT_EQ(file_items, QStringList({"&New", "-", "&Open", "&Save", "Save &As", "&Print to File", "-", "E&xit"}));
    QStringList help_items;
    for (QAction* a : bar[2]->menu()->actions()) help_items << a->text();
    EXPECT_EQ(help_items, QStringList({"&About", "&Help"}));

    auto* save = main->findChild<QAction*>("cmd103");
    ASSERT_NE(save, nullptr);
    pf::EnableMenuItem(window, kCmdSave, pf::MenuState::kGrayed);
    EXPECT_FALSE(save->isEnabled());
    pf::EnableMenuItem(window, kCmdSave, pf::MenuState::kEnabled);
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(QtPlatform, MainWindowSendsPaintCommandCloseAndDestroy) {
    QMainWindow* main = nullptr;
    const Window window = CreateTestWindow(&main);
    ASSERT_NE(main, nullptr);
    auto* save = main->findChild<QAction*>("cmd103");
    ASSERT_NE(save, nullptr);

    // Once the window is on screen, UpdateWindow paints at once.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    g_messages.clear();
    pf::UpdateWindow(window);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back().msg, Msg::kPaint);

    // A menu command, then the close box that the procedure leaves alone,
    // then one that it hands to DefWindowProc; the loop ends with the quit
    // code posted at kDestroy.
    bool let_close = false;
    g_handler = [&](Window w, Msg m, std::uintptr_t wp, std::intptr_t lp) -> std::intptr_t {
        if (m == Msg::kClose && let_close) return pf::DefWindowProc(w, m, wp, lp);
        if (m == Msg::kDestroy) pf::PostQuitMessage(9);
        return 0;
    };
    Driver driver;
    driver.Then("Save chosen", [&] {
        g_messages.clear();
        save->trigger();
        return true;
    });
    driver.Then("command arrived", [&] {
        const std::vector<Message> commands = Commands();
        if (commands.empty()) return false;
        EXPECT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].wparam, static_cast<std::uintptr_t>(kCmdSave));
        g_messages.clear();
        main->close();
        EXPECT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages.at(0).msg, Msg::kClose);
        EXPECT_TRUE(main->isVisible()) << "the close box alone does not close the window";
        let_close = true;
        g_messages.clear();
        main->close();
        return true;
    });
    driver.Start();
    EXPECT_EQ(pf::RunMessageLoop(), 9);
    EXPECT_TRUE(driver.Finished());
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].msg, Msg::kClose);
    EXPECT_EQ(g_messages[1].msg, Msg::kDestroy);
    EXPECT_EQ(TopLevel("TESTCLASS"), nullptr);
    // The handle is stale now: calls on it find nothing and do nothing.
    pf::EnableMenuItem(window, kCmdSave, pf::MenuState::kGrayed);
    pf::DestroyWindow(window);
    EXPECT_EQ(g_messages.size(), 2u);
}

TEST_F(QtPlatform, AQuitPostedBeforeTheLoopEndsItAtOnce) {
    pf::PostQuitMessage(5);
    EXPECT_EQ(pf::RunMessageLoop(), 5);
}

// Left and Right in an open menu go to the other menu of the bar and back.
TEST_F(QtPlatform, LeftAndRightInAnOpenMenuMoveBetweenFileAndHelp) {
    pf::WindowClass cls;
    cls.name = "TESTCLASS";
    cls.proc = TestWindowProc;
    cls.menu = kMainMenu;
    ASSERT_EQ(pf::RegisterWindowClass(cls), 1);
    const Window window = pf::CreateMainWindow("TESTCLASS", "Menus", 0, 0, 426, 160);
    ASSERT_NE(window, 0u);
    pf::ShowWindow(window);
    auto* main = qobject_cast<QMainWindow*>(TopLevel("TESTCLASS"));
    ASSERT_NE(main, nullptr);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* file = main->findChild<QMenu*>("menuFile");
    auto* help = main->findChild<QMenu*>("menuHelp");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(help, nullptr);
    auto open_menu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    QMenuBar* bar = main->menuBar();
    EXPECT_EQ(bar->width(), main->width());
    EXPECT_LT(bar->actionGeometry(file->menuAction()).left(), 10);
    EXPECT_GT(bar->actionGeometry(help->menuAction()).right(), bar->width() - 20) << "Help stands at the right end";

    QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open_menu() == file; }, 2000)) << "Alt+F opens File";
    QTest::keyClick(file, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open_menu() == help; }, 2000)) << "Right opens Help";
    EXPECT_FALSE(file->isVisible());
    if (open_menu() == help) {
        QTest::keyClick(help, Qt::Key_Left);
        EXPECT_TRUE(QTest::qWaitFor([&] { return open_menu() == file; }, 2000)) << "Left opens File again";
    }
    if (QMenu* menu = open_menu()) QTest::keyClick(menu, Qt::Key_Escape);
    if (QMenu* menu = open_menu()) QTest::keyClick(menu, Qt::Key_Escape);
    pf::DestroyWindow(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- file choosers ---------------------------------------------------------

pf::FileChooser ImageChooser(std::string* file, const char* title, unsigned flags) {
    pf::FileChooser c;
    c.filters = {{"Binary Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}};
    c.filter_index = 1;
    c.file = file;
    c.max_file = 256;
    c.title = title;
    c.flags = flags;
    c.default_extension = "*";
    return c;
}

TEST_F(QtPlatform, SaveChooserProposesTheNameAndRefusesAMissingFolder) {
    ASSERT_TRUE(QDir(QString::fromStdString(dir.path)).mkdir("sub"));
    std::string file = "NONAME.BIN";
    pf::FileChooser chooser =
        ImageChooser(&file, "Save EPROM binary File As", pf::kOfnPathMustExist | pf::kOfnHideReadOnly);
    Driver driver;
    driver.Then("chooser shown", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("saveChooser"));
        if (c == nullptr) return false;
        EXPECT_EQ(c->windowTitle(), "Save EPROM binary File As");
        EXPECT_EQ(FileNameField(c), "NONAME.BIN");
        EXPECT_EQ(QDir(c->directory()).canonicalPath(), QDir(QString::fromStdString(dir.path)).canonicalPath());
        EXPECT_EQ(c->nameFilters(), QStringList({"Binary Files (*.bin)", "All Files (*.*)"}));
        EXPECT_EQ(c->selectedNameFilter(), "Binary Files (*.bin)");
        EXPECT_TRUE(c->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(c->testOption(QFileDialog::DontConfirmOverwrite));
        ChooseInFileDialog(c, "missing/x.bin");
        return true;
    });
    driver.Then("missing folder refused", [&] {
        auto* box = ActiveModalAs<QMessageBox>();
        if (box == nullptr) return false;
        EXPECT_TRUE(box->text().contains("missing")) << box->text().toStdString();
        ClickMessageBoxButton(box, QMessageBox::Ok);
        return true;
    });
    driver.Then("chooser still open", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("saveChooser"));
        if (c == nullptr) return false;
        ChooseInFileDialog(c, "sub/x.bin");
        return true;
    });
    driver.Start();
    ASSERT_TRUE(pf::GetSaveFileName(chooser));
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(pf::ChooserError(), 0u);
    const std::string sub = QDir(QString::fromStdString(dir.path + "/sub")).canonicalPath().toStdString();
    EXPECT_EQ(file, sub + "/x.bin");
    EXPECT_EQ(QDir::current().canonicalPath().toStdString(), sub) << "the current directory follows the chooser";
}

// A name typed without an extension is saved as typed, in the current folder.
TEST_F(QtPlatform, ChooserCancelAPathTooLongForTheBufferAndABareName) {
    // A path fits when it and its NUL fit: max_file = length + 1.
    const std::string here = QDir::current().canonicalPath().toStdString();
    const std::string full = here + "/x.bin";
    struct Case {
        const char* what;
        bool cancel;
        std::size_t max_file;
        bool result;
        std::uint32_t error;
        std::string name = "x.bin";
    };
    const Case cases[] = {
        {"cancel", true, 256, false, 0},
        {"path and NUL just fit", false, full.size() + 1, true, 0},
        {"one byte short", false, full.size(), false, pf::kChooserBufferTooSmall},
        {"a name without an extension", false, 256, true, 0, "plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& name = c.name;
        std::string file = "before";
        pf::FileChooser chooser = ImageChooser(&file, "Save EPROM binary File As", pf::kOfnPathMustExist);
        chooser.max_file = c.max_file;
        Driver driver;
        driver.Then("chooser shown", [&] {
            auto* dialog = qobject_cast<QFileDialog*>(ShownModal("saveChooser"));
            if (dialog == nullptr) return false;
            if (c.cancel) {
                dialog->reject();
            } else {
                ChooseInFileDialog(dialog, QString::fromStdString(name));
            }
            return true;
        });
        driver.Start();
        EXPECT_EQ(pf::GetSaveFileName(chooser), c.result);
        EXPECT_EQ(pf::ChooserError(), c.error);
        EXPECT_EQ(file, c.result ? here + "/" + name : "before");
    }
}

TEST_F(QtPlatform, ReportChooserProposesItsPatternAndOpenWantsAnExistingFile) {
    test::WriteAll(dir.Path("old.bin"), std::string(10, 'x'));
    test::WriteAll(dir.Path("README"), std::string("no dot in this name"));
    std::string report;
    pf::FileChooser save;
    save.filters = {{"Text Files (*.TXT)", "NONAME.TXT"}, {" All Files (*.*)", "*.*"}};
    save.file = &report;
    save.title = "Print Configuration to Text File";
    save.flags = pf::kOfnPathMustExist | pf::kOfnHideReadOnly;
    std::string image;
    pf::FileChooser open = ImageChooser(&image, "OPENFILENAME", pf::kOfnFileMustExist | pf::kOfnPathMustExist);

    Driver driver;
    driver.Then("report chooser shown", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("saveChooser"));
        if (c == nullptr) return false;
        EXPECT_EQ(FileNameField(c), "NONAME.TXT");
        EXPECT_EQ(c->selectedNameFilter(), "Text Files (*.TXT)");
        EXPECT_EQ(c->nameFilters().value(1), "All Files (*.*)") << "Qt drops the leading blank";
        ChooseInFileDialog(c, "NONAME.TXT");
        return true;
    });
    driver.Then("open chooser shown", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("openChooser"));
        if (c == nullptr) return false;
        EXPECT_EQ(c->windowTitle(), "OPENFILENAME");
        EXPECT_EQ(c->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(FileNameField(c), "");
        c->selectNameFilter("All Files (*.*)");
        return true;
    });
    driver.Then("All Files lists a name without a dot", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("openChooser"));
        STEP_ASSERT(c != nullptr);
        auto* list = c->findChild<QListView*>("listView");
        STEP_ASSERT(list != nullptr);
        QStringList shown;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            shown << list->model()->index(row, 0, list->rootIndex()).data().toString();
        }
        if (!shown.contains("README")) return false;  // the folder is read in the background
        EXPECT_TRUE(shown.contains("old.bin"));
        ChooseInFileDialog(c, "nothing-here.bin");
        return true;
    });
    driver.Then("missing file refused", [&] {
        auto* box = ActiveModalAs<QMessageBox>();
        if (box == nullptr) return false;
        ClickMessageBoxButton(box, QMessageBox::Ok);
        return true;
    });
    driver.Then("open chooser again", [&] {
        auto* c = qobject_cast<QFileDialog*>(ShownModal("openChooser"));
        if (c == nullptr) return false;
        ChooseInFileDialog(c, "old.bin");
        return true;
    });
    driver.Start();
    EXPECT_TRUE(pf::GetSaveFileName(save));
    EXPECT_TRUE(pf::GetOpenFileName(open));
    EXPECT_TRUE(driver.Finished());
    const std::string here = QDir::current().canonicalPath().toStdString();
    EXPECT_EQ(report, here + "/NONAME.TXT");
    EXPECT_EQ(image, here + "/old.bin");
}

// ---- help ------------------------------------------------------------------

TEST_F(QtPlatform, HelpShowsOurHelpFileAndQuitClosesIt) {
    ASSERT_EQ(::setenv("QUORVEL_HELP_DIR", QUORVEL_DATA_DIR, 1), 0);
    ASSERT_TRUE(pf::WinHelp(0, "quorvel.hlp", pf::HelpCommand::kIndex));
    ::unsetenv("QUORVEL_HELP_DIR");
    QWidget* help = TopLevel("helpWindow");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Quorvel Help");
    auto* browser = help->findChild<QTextBrowser*>("helpBrowser");
    ASSERT_NE(browser, nullptr);
    const QString text = browser->toPlainText();
    for (const char* topic : {"Frequency Selection", "Copy From RX", "Update FPGA", "Range Check", "???????",
                              "QUORVEL.ini", "32,768", "quorvel-cli", "28", "1..35"}) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(topic))) << "the help says nothing of " << topic;
    }
    EXPECT_EQ(browser->textCursor().position(), 0) << "the help opens at its start";
    // Help again while it is open: the same window, back at the start.
    browser->moveCursor(QTextCursor::End);
    ASSERT_TRUE(pf::WinHelp(0, QUORVEL_DATA_DIR "/quorvel.hlp", pf::HelpCommand::kIndex));
    EXPECT_EQ(TopLevel("helpWindow"), help);
    EXPECT_EQ(browser->textCursor().position(), 0);
    EXPECT_TRUE(pf::WinHelp(0, "", pf::HelpCommand::kQuit));
    EXPECT_EQ(TopLevel("helpWindow"), nullptr);
    EXPECT_TRUE(pf::WinHelp(0, "", pf::HelpCommand::kQuit)) << "quitting with no help window open";
}

TEST_F(QtPlatform, MissingHelpFileSaysWhereItLooked) {
    const QString program_dir = QCoreApplication::applicationDirPath();
    struct Case {
        const char* help_dir;  // nullptr: not set
        QStringList places;
    };
    const Case cases[] = {
        {dir.path.c_str(), {QString::fromStdString(dir.path) + "/quorvel.hlp"}},
        {nullptr, {program_dir + "/quorvel.hlp", QDir::cleanPath(program_dir + "/../share/quorvel") + "/quorvel.hlp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help_dir != nullptr ? c.help_dir : "QUORVEL_HELP_DIR not set");
        if (c.help_dir != nullptr) {
            ::setenv("QUORVEL_HELP_DIR", c.help_dir, 1);
        } else {
            ::unsetenv("QUORVEL_HELP_DIR");
        }
        Driver driver;
        driver.Then("warning shown", [&] {
            auto* box = ActiveModalAs<QMessageBox>();
            if (box == nullptr) return false;
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            for (const QString& place : c.places) {
                EXPECT_TRUE(box->text().contains(place + ": No such file or directory")) << box->text().toStdString();
            }
            ClickMessageBoxButton(box, QMessageBox::Ok);
            return true;
        });
        driver.Start();
        EXPECT_FALSE(pf::WinHelp(0, "quorvel.hlp", pf::HelpCommand::kIndex));
        EXPECT_TRUE(driver.Finished());
        EXPECT_EQ(TopLevel("helpWindow"), nullptr);
    }
    ::unsetenv("QUORVEL_HELP_DIR");
}

// ---- start-up --------------------------------------------------------------

TEST(QtStart, WithoutADisplayTheProgramSaysSoInOneLine) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    program.setProcessEnvironment(env);
    program.start(QUORVEL_GUI_PATH, {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("quorvel: no display found")) << err.toStdString();
    EXPECT_TRUE(err.contains("quorvel-cli")) << err.toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

// The command line is ignored, Qt's own options too: the real program started
// with them shows its window left to right in the usual way and ends through
// the start-up probe after its first paint.
TEST(QtStart, TheCommandLineIsIgnoredQtsOptionsToo) {
    struct Case {
        const char* what;
        QStringList args;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"-reverse", {"-reverse"}},
        {"-platform and -style that do not exist", {"-platform", "nosuchplatform", "-style", "nosuchstyle"}},
        {"a file name and -reverse", {"plan.bin", "-reverse", "--reverse"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUORVEL_STARTUP_PROBE", "1");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QString::fromStdString(dir.path));
        program.start(QUORVEL_GUI_PATH, c.args);
        ASSERT_TRUE(program.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out.startsWith("quorvel: main window shown, left-to-right;")) << out.toStdString();
    }
}

TEST(QtStart, NumbersAreFormattedInTheCLocaleAfterStart) {
    if (qgetenv("LC_ALL") != "de_DE.UTF-8") GTEST_SKIP() << "no decimal-comma locale on this machine";
    char text[16];
    std::snprintf(text, sizeof text, "%6.3f", 29.5);
    EXPECT_STREQ(text, "29.500");
}

}  // namespace
}  // namespace quorvel::qt_test
