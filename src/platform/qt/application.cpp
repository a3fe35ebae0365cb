// SPDX-License-Identifier: MIT
// Start-up, the message loop, the screen and message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <string>

#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform {
namespace qt_backend {
namespace {

std::map<Window, QPointer<QWidget>>& Handles() {
    static std::map<Window, QPointer<QWidget>> handles;
    return handles;
}
Window g_next_handle = 0x100;

bool g_quit_posted = false;
bool g_loop_running = false;  // RunMessageLoop is inside QApplication::exec
int g_quit_code = 0;

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

Window AddHandle(QWidget* widget) {
    const Window handle = g_next_handle++;
    Handles()[handle] = widget;
    return handle;
}

void RemoveHandle(Window handle) { Handles().erase(handle); }

QWidget* WidgetOf(Window handle) {
    const auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : it->second.data();
}

}  // namespace qt_backend

using namespace qt_backend;

int StartPlatform(int& argc, char** argv) {
    if (QApplication::instance() != nullptr) return 0;
    if (!HasDisplay()) {
        std::fputs(
            "quorvel: no display found (DISPLAY is not set); run it in a desktop session, "
            "or use quorvel-cli for work without a window\n",
            stderr);
        return 1;
    }
    // Lives for the rest of the process: windows may be created and destroyed
    // by several runs of the program's loop (the Qt tests do that).
    // The command line is not the program's to read, and Qt's own options
    // (-reverse, -style, -platform...) are not offered: Qt sees only the
    // program's name. The platform still comes from QT_QPA_PLATFORM.
    static int qt_argc = 1;
    static char* qt_argv[] = {argc > 0 ? argv[0] : const_cast<char*>("quorvel"), nullptr};
    auto* app = new QApplication(qt_argc, qt_argv);
    app->setApplicationName("quorvel");
    app->setDesktopFileName("quorvel");
    // Windows are closed by their procedures, never by Qt on its own.
    app->setQuitOnLastWindowClosed(false);
    // Qt may have switched the process to the user's locale; numbers in the
    // image are C-locale texts.
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

int ScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().width() : 0;
}

int ScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().height() : 0;
}

int RunMessageLoop() {
    StartStartupProbeIfAsked();
    StartScreenshotHookIfAsked();
    int code = 0;
    if (g_quit_posted) {
        code = g_quit_code;  // posted before the loop started
    } else {
        g_loop_running = true;
        code = QApplication::exec();
        g_loop_running = false;
    }
    g_quit_posted = false;
    // Windows destroyed from inside their own events were deleted later;
    // the loop that would have done it has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}

void PostQuitMessage(int exit_code) {
    g_quit_posted = true;
    g_quit_code = exit_code;
    // Only a running loop is told: Qt would otherwise keep the request and
    // end every modal loop started before the next RunMessageLoop at once.
    if (g_loop_running) QCoreApplication::exit(exit_code);
}

namespace qt_backend {
namespace {

// Qt puts the program's name in place of an empty window title; one blank
// is shown as an empty title bar.
const QString kEmptyTitle = QStringLiteral(" ");

// Lines of a message that begin with a blank are meant to stand centred
// under the lines before them, which blanks do only in a fixed-pitch font:
// the label is drawn here with those lines centred by their measured width.
class CentredLines : public QObject {
public:
    // Only for a text that has such a line, in a label that does not wrap.
    static void InstallIfWanted(QMessageBox& box) {
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label == nullptr) return;
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        bool wanted = false;
        for (qsizetype i = 1; i < lines.size(); ++i) wanted = wanted || lines[i].startsWith(QLatin1Char(' '));
        if (wanted) label->installEventFilter(new CentredLines(label));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = static_cast<QLabel*>(watched);
        if (event->type() != QEvent::Paint || label->wordWrap()) return false;
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        const QFontMetrics metrics(label->font());
        // The lines that are not centred are drawn at the left as the label
        // would; the centred ones are centred on the widest of those.
        int reference = 0;
        for (const QString& line : lines) {
            if (!line.startsWith(QLatin1Char(' '))) reference = std::max(reference, metrics.horizontalAdvance(line));
        }
        const QRect area =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const int block = static_cast<int>(lines.size()) * metrics.lineSpacing();
        int y = area.top();
        if (label->alignment() & Qt::AlignVCenter) y += (area.height() - block) / 2;
        if (label->alignment() & Qt::AlignBottom) y = area.bottom() - block;
        QPainter painter(label);
        painter.setFont(label->font());
        painter.setPen(label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                              label->foregroundRole()));
        for (const QString& line : lines) {
            int x = area.left();
            QString shown = line;
            if (line.startsWith(QLatin1Char(' '))) {
                shown = line.trimmed();
                x += (reference - metrics.horizontalAdvance(shown)) / 2;
            }
            painter.drawText(x, y + metrics.ascent(), shown);
            y += metrics.lineSpacing();
        }
        return true;
    }

private:
    explicit CentredLines(QObject* parent) : QObject(parent) {}
};

// A box as wide as its caption needs in the title bar, and a Yes/No box
// that only its buttons end: it has no close answer, so its Escape, close box
// and Alt+F4 do nothing (Qt would pick No for each).
class MessageBoxWindow : public QMessageBox {
public:
    MessageBoxWindow(QWidget* owner, bool only_buttons_end_it)
        : QMessageBox(owner), only_buttons_end_it_(only_buttons_end_it) {}

    // QMessageBox sets its own fixed size from its layout each time it is
    // shown: a spacer row makes the layout at least this wide.
    void KeepWidthFor(const QString& caption) {
        QFont title_font = font();
        title_font.setBold(true);  // title bars mostly use a bold face
        const int buttons = 4 * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        const int width = QFontMetrics(title_font).horizontalAdvance(caption) + buttons;
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (only_buttons_end_it_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        if (only_buttons_end_it_) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool only_buttons_end_it_;
};

}  // namespace
}  // namespace qt_backend

int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned style) {
    const bool yes_no = (style & 0x0Fu) == kMbYesNo;
    MessageBoxWindow box(WidgetOf(owner), yes_no);
    box.setObjectName("messageBox");
    const QString title = FromDisplayText(caption);
    box.setWindowTitle(title.isEmpty() ? kEmptyTitle : title);
    box.setTextFormat(Qt::PlainText);
    box.setText(FromDisplayText(text));
    switch (style & 0xF0u) {
        case kMbIconHand: box.setIcon(QMessageBox::Critical); break;
        case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
        case kMbIconExclamation: box.setIcon(QMessageBox::Warning); break;
        case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (yes_no) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.KeepWidthFor(title);
    CentredLines::InstallIfWanted(box);
    box.exec();
    if (!yes_no) return kIdOk;
    return box.clickedButton() == box.button(QMessageBox::Yes) ? kIdYes : kIdNo;
}

void MessageBeep(unsigned /*type*/) { QApplication::beep(); }

}  // namespace quorvel::platform
