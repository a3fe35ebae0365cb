// SPDX-License-Identifier: MIT
// Window classes, the main window, its menu and its messages.
#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPalette>
#include <QProxyStyle>
#include <string>

#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform {
namespace qt_backend {

namespace {

// The client area: painted white by Qt, then the procedure is told, as a
// paint message.
class ClientArea : public QWidget {
public:
    explicit ClientArea(MainWindow* window) : QWidget(window), window_(window) {
        setObjectName("clientArea");
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (window_->proc != nullptr && !window_->destroying) Deliver(window_->proc, window_->handle, Msg::kPaint);
    }

private:
    MainWindow* window_;
};

// Qt's own styles keep every menu at the left; this one puts the menus after
// a separator at the right end of the bar, as the Motif style does. One bar
// keeps Left and Right moving between all its menus.
class RightMenusStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == QStyle::SH_DrawMenuBarSeparator) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

MainWindow::MainWindow(WindowProc window_proc) : proc(window_proc) { setCentralWidget(new ClientArea(this)); }

bool MainWindow::BuildMenu(const resources::MenuTemplate& menu) {
    QMenuBar* bar = menuBar();
    bool right = false;
    for (const resources::MenuPopup& popup : menu.popups) {
        if (popup.at_right && !right) {
            right = true;
            auto* style = new RightMenusStyle;
            style->setParent(bar);
            bar->setStyle(style);
            bar->addSeparator();
        }
        QMenu* qmenu = bar->addMenu(FromBytes(popup.text));
        qmenu->setObjectName("menu" + FromBytes(popup.text).remove('&'));
        for (const resources::MenuItem& item : popup.items) {
            if (item.text.empty()) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = qmenu->addAction(FromBytes(item.text));
            action->setObjectName(QStringLiteral("cmd%1").arg(item.id));
            const int id = item.id;
            // Queued, as a command message arrives after the menu has closed;
            // the command may run modal dialogs of its own.
            connect(action, &QAction::triggered, this, [this, id] {
                QMetaObject::invokeMethod(
                    this,
                    [this, id] {
                        if (!destroying) Deliver(proc, handle, Msg::kCommand, static_cast<std::uintptr_t>(id));
                    },
                    Qt::QueuedConnection);
            });
            commands[id] = action;
        }
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The procedure decides: by default (DefWindowProc) the window is
    // destroyed; the editor asks about unsaved data first.
    event->ignore();
    if (!destroying) Deliver(proc, handle, Msg::kClose);
}

MainWindow* MainWindowOf(Window handle) { return dynamic_cast<MainWindow*>(WidgetOf(handle)); }

}  // namespace qt_backend

using namespace qt_backend;

int RegisterWindowClass(const WindowClass& cls) {
    if (!IsRegistrableWindowClass(cls)) return 0;
    KeepWindowClass(cls);
    return 1;
}

Window CreateMainWindow(const std::string& class_name, const std::string& title, int x, int y, int width, int height) {
    const WindowClass* found = FindWindowClass(class_name);
    if (found == nullptr) return 0;
    const WindowClass& cls = *found;
    auto* window = new MainWindow(cls.proc);
    window->setObjectName(FromBytes(cls.name));
    window->setWindowTitle(FromBytes(title));
    if (!cls.menu.empty()) window->BuildMenu(*resources::FindMenu(cls.menu));
    window->resize(width, height);
    if (x != kDefaultPosition && y != kDefaultPosition) window->move(x, y);
    window->handle = AddHandle(window);
    if (cls.proc(window->handle, Msg::kCreate, 0, 0) == -1) {
        RemoveHandle(window->handle);
        delete window;
        return 0;
    }
    return window->handle;
}

void ShowWindow(Window window) {
    if (QWidget* widget = WidgetOf(window)) widget->show();
}

void UpdateWindow(Window window) {
    if (MainWindow* main = MainWindowOf(window)) {
        main->centralWidget()->repaint();
    } else if (QWidget* widget = WidgetOf(window)) {
        widget->repaint();
    }
}

void DestroyWindow(Window window) {
    MainWindow* main = MainWindowOf(window);
    if (main == nullptr || main->destroying) return;
    main->destroying = true;
    main->proc(window, Msg::kDestroy, 0, 0);
    main->hide();
    RemoveHandle(window);
    // Later: this may run inside one of the window's own events.
    main->deleteLater();
}

std::intptr_t DefWindowProc(Window window, Msg msg, std::uintptr_t /*wparam*/, std::intptr_t /*lparam*/) {
    if (msg == Msg::kClose) DestroyWindow(window);
    return 0;
}

void InvalidateRect(Window window, bool /*erase*/) {
    if (MainWindow* main = MainWindowOf(window)) {
        main->centralWidget()->update();
    } else if (QWidget* widget = WidgetOf(window)) {
        widget->update();
    }
}

void EnableMenuItem(Window window, int command_id, MenuState state) {
    MainWindow* main = MainWindowOf(window);
    if (main == nullptr) return;
    const auto it = main->commands.find(command_id);
    if (it != main->commands.end()) it->second->setEnabled(state == MenuState::kEnabled);
}

}  // namespace quorvel::platform
