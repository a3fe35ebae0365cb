// SPDX-License-Identifier: MIT
// The anchor of the editor's start: a Qt 6 Widgets program that shows one
// window with a label and ends right after the window's first paint, as the
// editor does with QUORVEL_STARTUP_PROBE set.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdlib>

namespace {

class Hello : public QLabel {
public:
    Hello() : QLabel("hello, world") {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QTimer::singleShot(0, [] { std::_Exit(0); });  // after the paint has finished
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Hello hello;
    hello.resize(400, 300);
    hello.show();
    return app.exec();
}
