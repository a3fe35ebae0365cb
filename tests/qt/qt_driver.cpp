// SPDX-License-Identifier: MIT
#include "qt_driver.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace quorvel::qt_test {

namespace {
// Runs a scripted user on two timers: the poller calls Tick, which tries the step at next_ and
// moves on only when it returns true, while the watchdog ends the process if one step takes too
// long. The caller queues steps with Then, calls Start and enters an event loop. The free
// functions let steps find windows and controls and send input to them. The finders return nullptr
// when nothing matches, which a step can answer with false to be polled again.
constexpr int kPollMs = 20;
// At one poll every 20 ms, a step gets up to about 1000 tries before its 20 s are over.
constexpr int kWatchdogMs = 20000;
}  // namespace

Driver::Driver() {
    QObject::connect(&poller_, &QTimer::timeout, [this] { Tick(); });
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
        // A modal window nobody answers would block for ever: fail and leave.
        ADD_FAILURE() << "watchdog: step '" << Pending() << "' did not happen within " << kWatchdogMs / 1000 << " s";
        std::fprintf(stderr, "watchdog: giving up at step '%s'\n", Pending().c_str());
        // _Exit runs no destructors and need not flush streams, so buffered test output could be
        // lost without these two calls.
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(1);
    });
}

Driver::~Driver() {
    poller_.stop();
    watchdog_.stop();
}

Driver& Driver::Then(std::string name, Step step) {
    steps_.emplace_back(std::move(name), std::move(step));
    return *this;
}

void Driver::Start() {
    poller_.start(kPollMs);
    watchdog_.start(kWatchdogMs);
}

std::string Driver::Pending() const { return Finished() ? std::string("(none)") : steps_[next_].first; }

void Driver::Tick() {
    // After the last step next_ equals steps_.size(). That step has restarted the watchdog, so one
    // more tick is needed to stop both timers.
    if (Finished()) {
        poller_.stop();
        watchdog_.stop();
        return;
    }
    if (steps_[next_].second()) {
        ++next_;
        watchdog_.start(kWatchdogMs);  // each step gets its own time
    }
}

void Later(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

QWidget* ActiveModal() { return QApplication::activeModalWidget(); }

QWidget* ShownModal(const QString& object_name) {
    QWidget* modal = ActiveModal();
    if (modal == nullptr || modal->objectName() != object_name || !modal->isVisible()) return nullptr;
    // A widget counts as visible before the window system has shown its window, so exposure is
    // checked too.
    if (modal->windowHandle() == nullptr || !modal->windowHandle()->isExposed()) return nullptr;
    return modal;
}

QWidget* TopLevel(const QString& object_name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == object_name && widget->isVisible()) return widget;
    }
    return nullptr;
}

// Id 12 looks up "ctl12" among the dialog's direct children; one nested deeper, or of another
// type, gives nullptr.
QLineEdit* Field(QWidget* dialog, int id) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(id), Qt::FindDirectChildrenOnly);
}

QAbstractButton* Button(QWidget* dialog, int id) {
    return dialog->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(id), Qt::FindDirectChildrenOnly);
}

void TypeInto(QWidget* dialog, int id, const QString& text) {
    QLineEdit* field = Field(dialog, id);
    if (field == nullptr) {
        ADD_FAILURE() << "no field ctl" << id;
        return;
    }
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
        } else {  // QTest maps only ASCII to keys
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

void PressAltFThenS(QWidget* target) {
    QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
    // The focus is read anew for each key, since Alt+F may open a menu that takes it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt, Qt::NoModifier);
}

std::vector<QWidget*> VisibleMarks(QWidget* control) {
    std::vector<QWidget*> marks;
    for (QLabel* label : control->findChildren<QLabel*>("mark", Qt::FindDirectChildrenOnly)) {
        if (label->isVisible()) marks.push_back(label);
    }
    return marks;
}

void ChooseInFileDialog(QFileDialog* chooser, const QString& path) {
    auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr) << "the chooser has no name field";
    name->setText(path);
    // Later: a refused name opens a message box inside accept.
    QPointer<QFileDialog> guard(chooser);
    Later([guard] {
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // chooser's own override still runs.
        if (guard) static_cast<QDialog*>(guard.data())->accept();
    });
}

QString FileNameField(QFileDialog* chooser) {
    auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
    // The placeholder lets a comparison fail with readable text where there is no field to read.
    return name != nullptr ? name->text() : QStringLiteral("<no name field>");
}

void ClickMessageBoxButton(QMessageBox* box, QMessageBox::StandardButton which) {
    QAbstractButton* button = box->button(which);
    ASSERT_NE(button, nullptr) << "the message box has no such button";
    button->click();
}

}  // namespace quorvel::qt_test
