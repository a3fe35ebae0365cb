// SPDX-License-Identifier: MIT
// What the pieces of the Qt backend share: the handle table and the two kinds
// of window it hands out. Not part of the platform contract.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QString>
#include <cstddef>
#include <map>
#include <string_view>

#include "platform/backend_common.hpp"
#include "platform/platform.hpp"
#include "resources/resources.hpp"

class QAction;

namespace quorvel::platform::qt_backend {

// Handles are numbers that are never reused, so a stale handle finds no
// window instead of a deleted one.

Window AddHandle(QWidget* widget);
void RemoveHandle(Window handle);
QWidget* WidgetOf(Window handle);  // nullptr for 0 or an unknown handle

// Field texts are Latin-1 bytes (the image's own encoding).
inline QString FromBytes(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Captions and messages carry file names, which are the system's UTF-8 bytes;
// anything that is not valid UTF-8 is shown as Latin-1.
inline QString FromDisplayText(std::string_view text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.toUtf8() == bytes ? utf8 : FromBytes(text);
}

// The main window of a registered class: the class's menu, a plain client
// area, and every event turned into a message to the class's procedure.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(WindowProc proc);

    Window handle = 0;
    WindowProc proc = nullptr;
    bool destroying = false;
    std::map<int, QAction*> commands;  // menu items by command id

    bool BuildMenu(const resources::MenuTemplate& menu);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// A modal dialog built from a dialog template, its controls addressed by id.
class TemplateDialog : public QDialog {
public:
    TemplateDialog(QWidget* owner, const resources::DialogTemplate& tmpl, DialogProc proc);

    Window handle = 0;
    DialogProc proc = nullptr;
    bool ended = false;
    int result = 0;
    std::map<int, QWidget*> controls;  // controls that have an id

    QWidget* Control(int id) const;
    void Command(int id);  // a command message to the procedure
    void FocusFirstTabStop();
    void RemoveMarks(QWidget* control);

    // Qt's ways out of a dialog (Escape, the close box) become messages; only
    // EndDialog ends it.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* first_tab_stop_ = nullptr;
};

TemplateDialog* DialogOf(Window handle);
MainWindow* MainWindowOf(Window handle);

// The screenshot driver (screenshot_hook.cpp): runs only when
// QUORVEL_SCREENSHOT_DIR is set; otherwise does nothing.
void StartScreenshotHookIfAsked();

// The start-up probe (startup_probe.cpp): with QUORVEL_STARTUP_PROBE set, the
// program ends after the main window's first paint, printing its memory.
void StartStartupProbeIfAsked();

}  // namespace quorvel::platform::qt_backend
