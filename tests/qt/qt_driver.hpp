// SPDX-License-Identifier: MIT
// Plays the user in the offscreen Qt tests. Every modal window the program
// opens blocks in its own loop, so the user is a timer: a list of steps, each
// polled until it reports that it has happened, with a watchdog that fails the
// test when a step never does.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Readable Qt strings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{' << list.join("\", \"").prepend('"').append('"').toStdString() << '}';
}

// ASSERT for inside a step: a failed requirement fails the test and ends the
// step (it counts as done), so the driver goes on and the run can finish.
#define STEP_ASSERT(condition)                                 \
    if (!(condition)) {                                        \
        ADD_FAILURE() << "required in this step: " #condition; \
        return true;                                           \
    }

namespace quorvel::qt_test {

class Driver {
public:
    // A step returns true once it has done its part; until then it is polled
    // again. A step must not block: anything that opens a modal window goes
    // through Later().
    using Step = std::function<bool()>;

    Driver();
    ~Driver();
    Driver& Then(std::string name, Step step);
    // Arms the poller and the watchdog; the steps run once the caller enters
    // a loop (the program's, or a modal one).
    void Start();
    bool Finished() const { return next_ >= steps_.size(); }
    std::string Pending() const;

private:
    void Tick();
    std::vector<std::pair<std::string, Step>> steps_;
    std::size_t next_ = 0;
    QTimer poller_;
    QTimer watchdog_;
};

// Runs fn from the event loop, after the current step has returned.
void Later(std::function<void()> fn);

QWidget* ActiveModal();
template <typename T>
T* ActiveModalAs() {
    return qobject_cast<T*>(ActiveModal());
}

// The shown and exposed modal window of that object name, else nullptr.
QWidget* ShownModal(const QString& object_name);

// The visible top-level window of that object name.
QWidget* TopLevel(const QString& object_name);

QLineEdit* Field(QWidget* dialog, int id);
QAbstractButton* Button(QWidget* dialog, int id);

// Types into a field as the user does: clears it, then key by key.
void TypeInto(QWidget* dialog, int id, const QString& text);

// Alt held down while F and then S are pressed, as a user reaching for File >
// Save would, each key sent to the widget that has the focus.
void PressAltFThenS(QWidget* target);

// The marks drawn over a control that are on screen.
std::vector<QWidget*> VisibleMarks(QWidget* control);

// Answers an open file chooser with a path typed into its name field; the
// chooser's own accept runs (with our folder check) right after the step.
void ChooseInFileDialog(QFileDialog* chooser, const QString& path);
QString FileNameField(QFileDialog* chooser);

void ClickMessageBoxButton(QMessageBox* box, QMessageBox::StandardButton which);

}  // namespace quorvel::qt_test
