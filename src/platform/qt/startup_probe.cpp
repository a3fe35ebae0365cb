// SPDX-License-Identifier: MIT
// The start-up probe for the performance script: with QUORVEL_STARTUP_PROBE
// set the program ends as soon as the main window has been painted for the
// first time, after printing its layout direction and its resident memory.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform::qt_backend {
namespace {

// Waits for the main window's first paint, then reports and ends the process.
class StartupProbe : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && dynamic_cast<MainWindow*>(watched) != nullptr) {
            QTimer::singleShot(0, [] {  // after the paint has finished
                std::FILE* status = std::fopen("/proc/self/status", "r");
                char line[256];
                while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
                    if (std::strncmp(line, "VmRSS:", 6) == 0) {
                        std::fprintf(
                            stdout, "quorvel: main window shown, %s; %s",
                            QApplication::layoutDirection() == Qt::RightToLeft ? "right-to-left" : "left-to-right",
                            line);
                    }
                }
                if (status != nullptr) std::fclose(status);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }
};

}  // namespace

void StartStartupProbeIfAsked() {
    if (qgetenv("QUORVEL_STARTUP_PROBE").isEmpty()) return;
    static StartupProbe probe;
    qApp->installEventFilter(&probe);
}

}  // namespace quorvel::platform::qt_backend
