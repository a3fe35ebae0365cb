// SPDX-License-Identifier: MIT
// A driver for scripts/screenshots: with QUORVEL_SCREENSHOT_DIR set it plays
// a short session on the real program (the File menu, File Open of the image
// in QUORVEL_SCREENSHOT_IMAGE, the Frequency Selection dialog, Cancel, Exit)
// and saves a picture of the main window and of the dialog there. Without
// that variable it does nothing.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform::qt_backend {
namespace {

// Ends the process at once with status 3, whatever event loop is running. _Exit runs no
// destructors or exit handlers, hence the explicit flush. Being noreturn, it lets callers use a
// pointer straight after a null check that ends here.
[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "quorvel screenshots: %s\n", why.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(3);
}

void Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) Fail(QStringLiteral("cannot write %1").arg(path));
    std::fprintf(stderr, "quorvel screenshots: wrote %s\n", QFile::encodeName(path).constData());
}

// Plays the session as a state machine driven by a timer. A tick carries out at most one step;
// when the window or dialog it needs is not there yet, it returns with step_ unchanged and the
// next tick looks again.
class ScreenshotDriver {
public:
    ScreenshotDriver(QString dir, QString image) : dir_(std::move(dir)), image_(std::move(image)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(100);
    }

private:
    enum class Step { kMainWindow, kMenuShot, kOpen, kChooser, kDialog, kDialogShot, kExit, kDone };

    // Looked up anew on each tick, so a main window that DestroyWindow has hidden yields nullptr
    // instead of a stale pointer.
    MainWindow* Main() const {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* main = dynamic_cast<MainWindow*>(widget); main != nullptr && main->isVisible()) return main;
        }
        return nullptr;
    }

    void Tick() {
        // The limit covers the whole session, counted from construction, not a single step. It is
        // tested before the step, so a wait that never succeeds still ends the process.
        if (clock_.elapsed() > 20000) Fail(QStringLiteral("the session did not finish in 20 s"));
        QWidget* modal = QApplication::activeModalWidget();
        // A message box would wait for a user who is not there, so it fails the run in any step
        // and its text goes to stderr.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Fail(QStringLiteral("unexpected message box: %1").arg(box->text()));
        }
        MainWindow* main = Main();
        switch (step_) {
            case Step::kMainWindow: {
                if (main == nullptr || main->windowHandle() == nullptr || !main->windowHandle()->isExposed()) return;
                // BuildMenu names each menu "menu" plus its text without '&', so "&File" is found
                // as "menuFile".
                menu_ = main->findChild<QMenu*>("menuFile");
                if (menu_ == nullptr) Fail(QStringLiteral("the main window has no File menu"));
                main->menuBar()->setActiveAction(menu_->menuAction());
                step_ = Step::kMenuShot;
                return;
            }
            case Step::kMenuShot: {
                if (main == nullptr || !menu_->isVisible()) return;
                // The window with its File menu open, as the user sees it.
                const QRect window_rect(main->mapToGlobal(QPoint(0, 0)), main->size());
                const QRect menu_rect(menu_->mapToGlobal(QPoint(0, 0)), menu_->size());
                // The menu is a window of its own and may reach past the main one. With the window
                // at (100,100) sized 600x400 and the menu at (100,130) sized 200x450, the picture
                // is 600x480 and the menu is drawn at (0,30); what neither covers stays
                // transparent.
                const QRect all = window_rect.united(menu_rect);
                QImage shot(all.size(), QImage::Format_ARGB32);
                shot.fill(Qt::transparent);
                QPainter painter(&shot);
                painter.drawPixmap(window_rect.topLeft() - all.topLeft(), main->grab());
                painter.drawPixmap(menu_rect.topLeft() - all.topLeft(), menu_->grab());
                painter.end();
                Save(shot, QDir(dir_).filePath(QStringLiteral("main-window.png")));
                menu_->hide();
                main->menuBar()->setActiveAction(nullptr);
                step_ = Step::kOpen;
                return;
            }
            case Step::kOpen:
                if (main == nullptr) return;
                if (image_.isEmpty()) Fail(QStringLiteral("QUORVEL_SCREENSHOT_IMAGE names no image to open"));
                // BuildMenu queues the command, so trigger returns before the chooser opens and
                // step_ can move on. Run directly, a modal chooser would hold this call until it
                // closed.
                main->commands.at(resources::kCmdOpen)->trigger();
                step_ = Step::kChooser;
                return;
            case Step::kChooser:
                if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
                    // Typed, as a user would: selectFile leaves a focused name field alone.
                    auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
                    if (name == nullptr) Fail(QStringLiteral("the file chooser has no name field"));
                    name->setText(image_);
                    // QFileDialog makes accept protected; through QDialog it is public, and the
                    // virtual call still reaches the chooser's own version.
                    static_cast<QDialog*>(chooser)->accept();  // through the folder check
                    step_ = Step::kDialog;
                }
                return;
            case Step::kDialog:
                if (auto* dialog = dynamic_cast<TemplateDialog*>(modal);
                    dialog != nullptr && dialog->windowHandle() != nullptr && dialog->windowHandle()->isExposed()) {
                    dialog_ = dialog;
                    step_ = Step::kDialogShot;  // one more tick for it to paint
                }
                return;
            case Step::kDialogShot:
                // The dialog lives on the stack of DialogBoxParam, so dialog_ dangles once that
                // returns. Comparing it with the active modal widget must come before any use of
                // it.
                if (dialog_ != modal) Fail(QStringLiteral("the Frequency Selection dialog closed early"));
                Save(dialog_->grab().toImage(), QDir(dir_).filePath(QStringLiteral("frequency-dialog.png")));
                dialog_->Command(kIdCancel);
                step_ = Step::kExit;
                return;
            case Step::kExit:
                // Exit waits until the cancelled dialog is gone and no other modal widget is
                // active.
                if (modal != nullptr || main == nullptr) return;
                main->commands.at(resources::kCmdExit)->trigger();
                step_ = Step::kDone;
                return;
            // Ticks go on after the last step, so the time limit also catches a program that does
            // not exit.
            case Step::kDone: return;
        }
    }

    QString dir_;
    QString image_;
    QTimer timer_;
    QElapsedTimer clock_;
    Step step_ = Step::kMainWindow;
    QMenu* menu_ = nullptr;
    TemplateDialog* dialog_ = nullptr;
};

}  // namespace

// The static pointer keeps a second call from starting another session; the driver is never
// deleted, so its timer lasts as long as the process.
void StartScreenshotHookIfAsked() {
    static ScreenshotDriver* driver = nullptr;
    const QByteArray dir = qgetenv("QUORVEL_SCREENSHOT_DIR");
    if (dir.isEmpty() || driver != nullptr) return;
    QString image = QFile::decodeName(qgetenv("QUORVEL_SCREENSHOT_IMAGE"));
    // Made absolute so that the name does not depend on the folder the chooser happens to show.
    if (!image.isEmpty()) image = QFileInfo(image).absoluteFilePath();
    driver = new ScreenshotDriver(QFile::decodeName(dir), image);
}

}  // namespace quorvel::platform::qt_backend
