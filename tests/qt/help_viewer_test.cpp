// SPDX-License-Identifier: MIT
// The help viewer keeps to the folder its document was found in: which files a
// help document can make it read, what a bad one makes it do (never hang),
// and where its links may lead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "platform/qt/qt_backend.hpp"
#include "qt_driver.hpp"
#include "test_support.hpp"

// Readable URLs in test failures.
inline void PrintTo(const QUrl& url, std::ostream* os) { *os << url.toString().toStdString(); }

namespace quorvel::qt_test {
namespace {

namespace pf = platform;
using platform::kMaxHelpFileBytes;

// A read that blocks (a FIFO with no writer) never returns to the event loop,
// so only a thread of its own can tell: it ends the run with the case's name.
class HangGuard {
public:
    explicit HangGuard(std::string what) : what_(std::move(what)), thread_([this] { Watch(); }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
            std::fprintf(stderr, "help viewer hung on: %s\n", what_.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Records what would go to the desktop's opener. QDesktopServices calls a
// method by name with the URL; a signal of a plain Qt object serves.
class OpenerSpy {
public:
    OpenerSpy() {
        QObject::connect(&relay_, &QTextDocument::baseUrlChanged, [this](const QUrl& url) { opened.push_back(url); });
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &relay_, "baseUrlChanged");
    }
    ~OpenerSpy() {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> opened;

private:
    // Every scheme a link below uses, so that nothing reaches a real opener.
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "file", "javascript", "ftp"};
    QTextDocument relay_;
};

// An 8 x 8 pure red PNG, padded with zeros after its end to size bytes.
void WriteRedPng(const std::string& path, std::size_t size = 0) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    if (size > static_cast<std::size_t>(png.size())) {
        png.append(QByteArray(static_cast<qsizetype>(size) - png.size(), '\0'));
    }
    test::WriteAll(path, png.toStdString());
}

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }
void Symlink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}
void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path; }

class HelpViewer : public ::testing::Test {
protected:
    void SetUp() override {
        // The working folder lies outside the help folder: nothing may be
        // found there either.
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        old_cwd_ = buf;
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
        MakeDir(help);
        ASSERT_EQ(::setenv("QUORVEL_HELP_DIR", help.c_str(), 1), 0);
    }
    void TearDown() override {
        pf::WinHelp(0, "", pf::HelpCommand::kQuit);
        ::unsetenv("QUORVEL_HELP_DIR");
        EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    }

    // Shows html as our help file; the browser, laid out and painted.
    QTextBrowser* ShowHelp(const std::string& html) {
        test::WriteAll(help + "/quorvel.hlp", html);
        if (!pf::WinHelp(0, "quorvel.hlp", pf::HelpCommand::kIndex)) return nullptr;
        QWidget* window = TopLevel("helpWindow");
        if (window == nullptr || !QTest::qWaitForWindowExposed(window)) return nullptr;
        QApplication::processEvents();
        return window->findChild<QTextBrowser*>("helpBrowser");
    }

    test::TempDir dir;                          // outside the help folder
    const std::string help = dir.Path("help");  // the help folder
    std::string old_cwd_;
};

int RedPixels(QTextBrowser* browser) {
    const QImage shot = browser->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) red += shot.pixel(x, y) == qRgb(255, 0, 0);
    }
    return red;
}

// ---- files a help document names ------------------------------------------

// Each row names one file; red on screen shows that it was read.

TEST_F(HelpViewer, ReadsFilesFromItsFolderOnlyAndNeverBlocks) {
    const std::string outside = dir.Path("red.png");
    WriteRedPng(outside);
    WriteRedPng(dir.Path("cwd.png"));  // in the working folder only
    const std::string red_sheet = "p { background-color: #ff0000; }";
    test::WriteAll(dir.Path("red.css"), red_sheet);
    enum Use { kImage, kStyleSheet };
    struct Case {
        const char* what;
        std::function<std::string()> make;  // makes the file, gives the name the document uses
        bool shown;
        Use use = kImage;
    };
    const std::vector<Case> cases = {
        {"an image in the folder",
         [&] {
             WriteRedPng(help + "/red.png");
             return "red.png";
         },
         true},
        {"an image in a subfolder",
         [&] {
             MakeDir(help + "/pics");
             WriteRedPng(help + "/pics/red.png");
             return "pics/red.png";
         },
         true},
        {"out and back in again",
         [&] {
             WriteRedPng(help + "/back.png");
             return "../help/back.png";
         },
         true},
        {"a file of exactly the cap",
         [&] {
             WriteRedPng(help + "/full.png", kMaxHelpFileBytes);
             return "full.png";
         },
         true},
        {"../ to the folder above", [&] { return "../red.png"; }, false},
        {"an absolute path outside", [&] { return outside; }, false},
        {"a file: URL outside", [&] { return "file://" + outside; }, false},
        {"a symbolic link inside to a file outside",
         [&] {
             Symlink(outside, help + "/link.png");
             return "link.png";
         },
         false},
        {"a name found only in the working folder", [&] { return "cwd.png"; }, false},
        {"/dev/zero", [&] { return "/dev/zero"; }, false},
        {"a link inside to /dev/zero",
         [&] {
             Symlink("/dev/zero", help + "/zero.png");
             return "zero.png";
         },
         false},
        {"a FIFO nobody writes to",
         [&] {
             MakeFifo(help + "/fifo.png");
             return "fifo.png";
         },
         false},
        {"a directory",
         [&] {
             MakeDir(help + "/dir.png");
             return "dir.png";
         },
         false},
        {"a file one byte over the cap",
         [&] {
             WriteRedPng(help + "/huge.png", kMaxHelpFileBytes + 1);
             return "huge.png";
         },
         false},
        {"a style sheet in the folder",
         [&] {
             test::WriteAll(help + "/red.css", red_sheet);
             return "red.css";
         },
         true, kStyleSheet},
        {"a style sheet outside", [&] { return "../red.css"; }, false, kStyleSheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HangGuard guard(c.what);
        const std::string name = c.make();
        const std::string html =
            c.use == kImage ? "<html><body><p>Picture:</p><p><img src=\"" + name +
                                  "\" width=\"48\" height=\"48\"></p></body></html>"
                            : "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" + name +
                                  "\"></head><body><p>Picture: a paragraph as wide as the window</p></body></html>";
        QTextBrowser* browser = ShowHelp(html);
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(browser->toPlainText().contains("Picture:"));
        if (c.shown) {
            EXPECT_GT(RedPixels(browser), 1000) << "the file is not used";
        } else {
            EXPECT_EQ(RedPixels(browser), 0) << "a file that must not be read is used";
        }
        pf::WinHelp(0, "", pf::HelpCommand::kQuit);
    }
}

// ---- the help file itself ---------------------------------------------------

TEST_F(HelpViewer, HelpFileThatIsNoRegularFileIsMissingAndNothingBlocks) {
    const QString in_folder = QString::fromStdString(help) + "/quorvel.hlp";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string file;  // as WinHelp is given it
        QString expected;  // a line of the message
    };
    const std::vector<Case> cases = {
        {"a FIFO nobody writes to", [&] { MakeFifo(help + "/quorvel.hlp"); }, "quorvel.hlp",
         in_folder + ": it is a FIFO (named pipe), not a regular file"},
        {"/dev/zero by its path", [] {}, "/dev/zero", "/dev/zero: it is a character device, not a regular file"},
        {"a link to /dev/zero", [&] { Symlink("/dev/zero", help + "/quorvel.hlp"); }, "quorvel.hlp",
         in_folder + ": it is a character device, not a regular file"},
        {"a directory", [&] { MakeDir(help + "/quorvel.hlp"); }, "quorvel.hlp",
         in_folder + ": " + qt_error_string(EISDIR)},
        {"one byte over the cap",
         [&] { test::WriteAll(help + "/quorvel.hlp", "<html>" + std::string(kMaxHelpFileBytes - 5, ' ')); },
         "quorvel.hlp",
         in_folder + QStringLiteral(": more than %1 bytes, the most a help file may hold").arg(kMaxHelpFileBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((help + "/quorvel.hlp").c_str());
        ::rmdir((help + "/quorvel.hlp").c_str());
        c.make();
        QString shown;
        Driver driver;
        driver.Then("warning shown", [&] {
            auto* box = ActiveModalAs<QMessageBox>();
            if (box == nullptr) return false;
            shown = box->text();
            ClickMessageBoxButton(box, QMessageBox::Ok);
            return true;
        });
        driver.Start();
        {
            HangGuard guard(c.what);
            EXPECT_FALSE(pf::WinHelp(0, c.file, pf::HelpCommand::kIndex));
        }
        EXPECT_TRUE(driver.Finished());
        EXPECT_TRUE(shown.startsWith("The help file ")) << shown.toStdString();
        EXPECT_TRUE(shown.split('\n').contains(c.expected)) << shown.toStdString();
        EXPECT_EQ(TopLevel("helpWindow"), nullptr);
    }
}

// ---- links ------------------------------------------------------------------

// Clicks the middle of the first occurrence of text, as the user does.
void ClickText(QTextBrowser* browser, const QString& text) {
    const QTextCursor found = browser->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(browser->document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QRect at = browser->cursorRect(middle);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    QApplication::processEvents();
}

TEST_F(HelpViewer, LinksOpenTheWebAndMailOrPagesOfTheFolderAndNothingElse) {
    const std::string outside = dir.Path("outside.html");
    test::WriteAll(outside, "<html><body><p>Outside page</p></body></html>");
    test::WriteAll(help + "/other.html", "<html><body><p>Other page</p></body></html>");
    enum Outcome { kOpener, kShownHere, kNothing };
    struct Case {
        const char* what;
        std::function<std::string()> make;  // gives the href
        Outcome outcome;
        const char* shows = nullptr;  // for kShownHere: text of the page shown
        const char* file = nullptr;   // for kShownHere: its name in the folder
    };
    const std::vector<Case> cases = {
        {"http", [] { return "http://example.com/page?x=1"; }, kOpener},
        {"https", [] { return "https://example.com/"; }, kOpener},
        {"mailto", [] { return "mailto:service@example.com"; }, kOpener},
        {"a page in the folder", [] { return "other.html"; }, kShownHere, "Other page", "other.html"},
        {"a Markdown page in a subfolder, by its first byte",
         [&] {
             MakeDir(help + "/sub");
             test::WriteAll(help + "/sub/page.txt", "# Sub page\n\nSome *text*.\n");
             return "sub/page.txt";
         },
         kShownHere, "Sub page", "sub/page.txt"},
        {"file: outside the folder", [&] { return "file://" + outside; }, kNothing},
        {"../ outside the folder", [] { return "../outside.html"; }, kNothing},
        {"a symbolic link inside to a page outside",
         [&] {
             Symlink(outside, help + "/link.html");
             return "link.html";
         },
         kNothing},
        {"a FIFO nobody writes to",
         [&] {
             MakeFifo(help + "/fifo.html");
             return "fifo.html";
         },
         kNothing},
        {"javascript:", [] { return "javascript:alert(1)"; }, kNothing},
        {"ftp:", [] { return "ftp://example.com/file"; }, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HangGuard guard(c.what);
        OpenerSpy opener;
        const std::string href = c.make();
        QTextBrowser* browser =
            ShowHelp("<html><body><p><a href=\"" + href + "\">follow this link</a></p><p>Start page</p></body></html>");
        ASSERT_NE(browser, nullptr);
        const QUrl start = browser->source();
        ClickText(browser, "follow this link");
        switch (c.outcome) {
            case kOpener:
                ASSERT_EQ(opener.opened.size(), 1u);
                EXPECT_EQ(opener.opened[0], QUrl(QString::fromStdString(href)));
                EXPECT_EQ(browser->source(), start);
                break;
            case kShownHere:
                EXPECT_TRUE(opener.opened.empty());
                EXPECT_EQ(browser->source(), QUrl::fromLocalFile(QString::fromStdString(help + "/" + c.file)));
                EXPECT_TRUE(browser->toPlainText().contains(c.shows)) << browser->toPlainText().toStdString();
                EXPECT_FALSE(browser->toPlainText().contains('#')) << "Markdown shown as plain text";
                break;
            case kNothing:
                EXPECT_TRUE(opener.opened.empty()) << opener.opened[0].toString().toStdString();
                EXPECT_EQ(browser->source(), start);
                EXPECT_TRUE(browser->toPlainText().contains("Start page"));
                break;
        }
        pf::WinHelp(0, "", pf::HelpCommand::kQuit);
    }
}

// An anchor scrolls within the page; Help asked for again then reads the file
// afresh and shows it from the start.
TEST_F(HelpViewer, AnAnchorScrollsAndHelpAgainReadsTheFileAfresh) {
    auto page = [](const char* version) {
        std::string html =
            std::string("<html><body><p>") + version + "</p><p><a href=\"#far\">follow this link</a></p>";
        for (int i = 0; i < 200; ++i) html += "<p>filler " + std::to_string(i) + "</p>";
        return html + "<p><a name=\"far\"></a>Far away</p></body></html>";
    };
    const QUrl index = QUrl::fromLocalFile(QString::fromStdString(help + "/quorvel.hlp"));
    OpenerSpy opener;
    QTextBrowser* browser = ShowHelp(page("Version one"));
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->verticalScrollBar()->value(), 0);
    ClickText(browser, "follow this link");
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(browser->source().adjusted(QUrl::RemoveFragment), index);
    EXPECT_EQ(browser->source().fragment(), "far");
    EXPECT_GT(browser->verticalScrollBar()->value(), 0) << "not scrolled to the anchor";

    test::WriteAll(help + "/quorvel.hlp", page("Version two"));
    ASSERT_TRUE(pf::WinHelp(0, "quorvel.hlp", pf::HelpCommand::kIndex));
    QApplication::processEvents();
    EXPECT_EQ(TopLevel("helpWindow")->findChild<QTextBrowser*>("helpBrowser"), browser);
    EXPECT_TRUE(browser->toPlainText().contains("Version two")) << "the file was not read again";
    EXPECT_EQ(browser->textCursor().position(), 0);
    EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
}

TEST_F(HelpViewer, EscapeClosesTheHelpWindow) {
    QTextBrowser* browser = ShowHelp("<html><body><p>Some help.</p></body></html>");
    ASSERT_NE(browser, nullptr);
    QPointer<QWidget> window = TopLevel("helpWindow");
    ASSERT_TRUE(window);
    QTest::keyClick(browser, Qt::Key_Escape);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

// The help speaks to a Linux reader: the parts for Windows are not shown.
TEST_F(HelpViewer, ShowsThePartsOfThisSystemOnly) {
    QTextBrowser* browser = ShowHelp(
        "<html><body><p>Settings: <!--posix-->~/.config/quorvel<!--/posix--><!--windows-->%APPDATA%\\quorvel"
        "<!--/windows-->.</p></body></html>");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->toPlainText().trimmed(), "Settings: ~/.config/quorvel.");
}

}  // namespace
}  // namespace quorvel::qt_test
