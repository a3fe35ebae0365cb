// The help viewer: our help file in a window of its own.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform {
namespace qt_backend {
namespace {

QPointer<QWidget> g_help_window;

// Where the help file is looked for: QUORVEL_HELP_DIR alone when it is set;
// else beside the program (the build tree), then the installed data folder.
QStringList HelpFolders() {
    const QByteArray forced = qgetenv("QUORVEL_HELP_DIR");
    if (!forced.isEmpty()) return {QFile::decodeName(forced)};
    const QString program_dir = QCoreApplication::applicationDirPath();
    return {program_dir, QDir::cleanPath(program_dir + QStringLiteral("/../share/quorvel"))};
}

QWidget* HelpWindow() {
    if (g_help_window) return g_help_window;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName("helpWindow");
    window->setWindowTitle(QStringLiteral("Quorvel Help"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName("helpBrowser");
    browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(720, 600);
    g_help_window = window;
    return window;
}

bool ShowHelpIndex(Window owner, const std::string& file) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(file));
    QStringList candidates;
    if (QFileInfo(name).isAbsolute()) {
        candidates << name;
    } else {
        for (const QString& folder : HelpFolders()) candidates << QDir(folder).filePath(name);
    }
    QStringList tried;
    for (const QString& path : candidates) {
        QFile help(path);
        if (!help.open(QIODevice::ReadOnly)) {
            tried << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), help.errorString());
            continue;
        }
        const QByteArray start = help.peek(64).trimmed();
        help.close();
        QWidget* window = HelpWindow();
        auto* browser = window->findChild<QTextBrowser*>("helpBrowser");
        // HTML or Markdown, by what the file starts with.
        const auto type = start.startsWith('<') ? QTextDocument::HtmlResource : QTextDocument::MarkdownResource;
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        if (browser->source() == url) {
            browser->reload();  // shown already: read it again, from the start
        } else {
            browser->setSource(url, type);
        }
        browser->moveCursor(QTextCursor::Start);
        window->show();
        window->raise();
        window->activateWindow();
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quorvel Help"),
                    QStringLiteral("The help file %1 could not be opened.\n\nLooked for it here:\n%2")
                        .arg(name, tried.join('\n')),
                    QMessageBox::Ok, WidgetOf(owner));
    box.setObjectName("messageBox");
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

}  // namespace
}  // namespace qt_backend

bool WinHelp(Window owner, const std::string& file, HelpCommand command) {
    using namespace qt_backend;
    if (command == HelpCommand::kQuit) {
        if (g_help_window) delete g_help_window.data();
        return true;
    }
    return ShowHelpIndex(owner, file);
}

}  // namespace quorvel::platform
