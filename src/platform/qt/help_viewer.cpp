// SPDX-License-Identifier: MIT
// The help viewer: our help file in a window of its own.
//
// A help document is only text we show, so it gets no further reach than its
// own folder: every file it names (an image, a style sheet, a linked page) is
// read through the file layer, and only when it is a regular file of bounded
// size inside that folder. Links leave the viewer only for the web and mail.
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "files/file_io.hpp"
#include "platform/help_document.hpp"
#include "platform/help_file.hpp"
#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform {
namespace qt_backend {
namespace {

// Decoded images are bounded too: a small compressed file can claim a huge
// picture. QImageReader refuses to allocate more than this many megabytes.
constexpr int kMaxHelpImageMegabytes = 64;

QPointer<QWidget> g_help_window;

// Reads a help document or one of its resources as the file layer reads any
// input: a regular file only (no FIFO, device or directory is even opened in
// a way that could block), at most kMaxHelpFileBytes.
bool ReadHelpInput(const QString& path, QByteArray& bytes, QString& reason) {
    std::string text;
    IoResult r;
    const std::string name = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    if (!ReadWholeInput(name, kMaxHelpFileBytes, "a help file", text, &r, SystemFileOps(), InputKinds::kFilesOnly)) {
        // The system's reason in Qt's words, as Qt's own file errors read.
        reason = r.detail.empty() ? qt_error_string(r.error) : FromDisplayText(r.detail);
        return false;
    }
    bytes = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    return true;
}

// A help page as this system's reader needs it (the Windows parts left out).
QByteArray ForThisSystem(const QByteArray& page) {
    const std::string text = help::ForSystem(std::string_view(page.constData(), static_cast<std::size_t>(page.size())),
                                             help::HelpSystem::kPosix);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// HTML or Markdown, by what the document starts with.
QTextDocument::ResourceType TypeOf(const QByteArray& bytes) {
    return bytes.left(64).trimmed().startsWith('<') ? QTextDocument::HtmlResource : QTextDocument::MarkdownResource;
}

QUrl WithoutFragment(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
        // Links are ours to follow: Qt would hand any scheme to the desktop
        // and open any local file itself.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { Follow(link); });
    }

    // Shows the document at url, whose bytes have been read already, from
    // the start; folder is the canonical folder it was found in.
    void ShowDocument(const QUrl& url, const QString& folder, const QByteArray& bytes) {
        folder_ = folder;
        Show(url, bytes);
    }

    // Every file the document names comes through here.
    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        QByteArray bytes;
        if (!preloaded_url_.isEmpty() && WithoutFragment(url) == preloaded_url_) {
            bytes = preloaded_;
        } else {
            const QString path = InFolder(url);
            QString reason;
            if (path.isEmpty() || !ReadHelpInput(path, bytes, reason)) bytes.clear();
        }
        // Never an invalid value: Qt would then read the file by its name itself.
        if (type == QTextDocument::ImageResource) return Image(bytes);
        return bytes;
    }

private:
    void Show(const QUrl& url, const QByteArray& bytes) {
        preloaded_url_ = WithoutFragment(url);
        preloaded_ = bytes;
        if (WithoutFragment(source()) == preloaded_url_) {
            reload();  // shown already: read it again
        } else {
            setSource(url, TypeOf(bytes));
        }
        preloaded_url_.clear();
        preloaded_.clear();
    }

    // The canonical path of the local file url names when it lies inside the
    // help folder, else "" (another scheme, a file outside, nothing there).
    // Canonical paths resolve "..", "." and symbolic links, so neither leads out.
    QString InFolder(const QUrl& url) const {
        if (folder_.isEmpty() || !url.isLocalFile()) return {};
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        const QString prefix = folder_.endsWith('/') ? folder_ : folder_ + '/';
        return path.startsWith(prefix) ? path : QString();
    }

    // An image from bytes, or a transparent dot when there is none to show:
    // a null pixmap would make Qt load the image by its name on its own.
    static QPixmap Image(QByteArray bytes) {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(kMaxHelpImageMegabytes);
        const QImage image = reader.read();
        if (!image.isNull()) return QPixmap::fromImage(image);
        QPixmap nothing(1, 1);
        nothing.fill(Qt::transparent);
        return nothing;
    }

    // Web and mail links go to the desktop; a page or an anchor inside the
    // help folder is shown here; anything else does nothing.
    void Follow(const QUrl& link) {
        const QUrl url = link.isRelative() ? source().resolved(link) : link;
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
            QDesktopServices::openUrl(url);
            return;
        }
        if (!url.isLocalFile()) return;
        if (WithoutFragment(url) == WithoutFragment(source())) {
            setSource(url, sourceType());  // the same document: only scrolls to the anchor
            return;
        }
        const QString path = InFolder(url);
        QByteArray bytes;
        QString reason;
        if (path.isEmpty() || !ReadHelpInput(path, bytes, reason)) return;
        Show(url, ForThisSystem(bytes));
    }

    QString folder_;
    // The document being shown, read already; handed out once to Qt's loader.
    QUrl preloaded_url_;
    QByteArray preloaded_;
};

// The help file's folders (help_file.hpp): QUORVEL_HELP_DIR, the program's
// folder (the build tree) and the installed data folder beside it.
std::vector<std::string> HelpFolders() {
    const QString program_dir = QCoreApplication::applicationDirPath();
    return help::HelpFolders(
        qgetenv("QUORVEL_HELP_DIR").toStdString(), QFile::encodeName(program_dir).toStdString(),
        QFile::encodeName(QDir::cleanPath(program_dir + QStringLiteral("/../share/quorvel"))).toStdString());
}

QWidget* HelpWindow() {
    if (g_help_window) return g_help_window;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName("helpWindow");
    window->setWindowTitle(QString::fromUtf8(help::kHelpCaption));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* browser = new HelpBrowser(window);
    browser->setObjectName("helpBrowser");
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(720, 600);
    // Escape closes the help, as it closes the editor's other windows.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    g_help_window = window;
    return window;
}

// Shows the document at path, whose bytes have been read, from its start.
void ShowHelpDocument(const QString& path, const QByteArray& bytes) {
    const QFileInfo found(path);
    QWidget* window = HelpWindow();
    auto* browser = static_cast<HelpBrowser*>(window->findChild<QTextBrowser*>("helpBrowser"));
    browser->ShowDocument(QUrl::fromLocalFile(found.absoluteFilePath()), found.absoluteDir().canonicalPath(),
                          ForThisSystem(bytes));
    browser->moveCursor(QTextCursor::Start);
    window->show();
    window->raise();
    window->activateWindow();
}

// The help file from the first of its places that can be read; else the
// message naming every place looked at, with its reason.
bool ShowHelpIndex(Window owner, const std::string& file) {
    const std::string message = help::OpenHelpFile(
        file, help::HelpFilePlaces(file, HelpFolders(), help::HelpSystem::kPosix), [](const std::string& place) {
            const QString path = QFile::decodeName(QByteArray::fromStdString(place));
            QByteArray bytes;
            QString reason;
            if (!ReadHelpInput(path, bytes, reason)) {
                return reason.isEmpty() ? std::string("it could not be read") : reason.toUtf8().toStdString();
            }
            ShowHelpDocument(path, bytes);
            return std::string();
        });
    if (message.empty()) return true;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(help::kHelpCaption), FromDisplayText(message),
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
