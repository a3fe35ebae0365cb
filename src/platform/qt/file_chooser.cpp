// SPDX-License-Identifier: MIT
// The open and save choosers: Qt's own (non-native) file dialog.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStringList>

#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform {
namespace qt_backend {
namespace {

std::uint32_t g_chooser_error = 0;

// The chooser could not be set up (no name buffer).
constexpr std::uint32_t kChooserInitialization = 0x0002;

bool HasWildcard(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

// Qt reads a filter as "description (pattern pattern ...)".
QString QtFilter(const FileFilter& filter) {
    const QString description = FromBytes(filter.description);
    const QString trimmed = description.trimmed();
    if (trimmed.endsWith(')') && trimmed.contains('(')) return description;
    QString patterns = HasWildcard(filter.pattern) ? FromBytes(filter.pattern) : QStringLiteral("*");
    patterns.replace(';', ' ');
    return description + QStringLiteral(" (") + patterns + ')';
}

class Chooser : public QFileDialog {
public:
    Chooser(QWidget* owner, bool folder_must_exist) : QFileDialog(owner), folder_must_exist_(folder_must_exist) {}

    void accept() override {
        // Qt takes a name in a missing folder; the chooser is asked not to.
        const QStringList files = selectedFiles();
        if (folder_must_exist_ && !files.isEmpty()) {
            const QFileInfo chosen(files.first());
            if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("The folder %1 does not exist.\nCheck the path and try again.")
                                         .arg(QDir::toNativeSeparators(chosen.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool folder_must_exist_;
};

// The chooser's filters, the one chosen at first selected.
void SetFilters(QFileDialog& dialog, const FileChooser& chooser) {
    QStringList filters;
    QStringList match_all;  // filters whose pattern is "*.*"
    for (const FileFilter& filter : chooser.filters) {
        filters << QtFilter(filter);
        if (filter.pattern == "*.*") match_all << QtFilter(filter).simplified();
    }
    // "*.*" means every file, also one without a dot in its name; Qt's
    // wildcard would want the dot. Queued, to come after Qt has applied the
    // filter's own patterns (its chooser has no hook for this).
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    if (model != nullptr && types != nullptr && !match_all.isEmpty()) {
        QObject::connect(
            types, &QComboBox::currentIndexChanged, model,
            [model, types, match_all] {
                if (match_all.contains(types->currentText().simplified())) model->setNameFilters({QStringLiteral("*")});
            },
            Qt::QueuedConnection);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index =
            chooser.filter_index >= 1 && chooser.filter_index <= filters.size() ? chooser.filter_index : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
}

// The proposed name: the buffer's, else a first pattern that is a plain
// name (the report chooser proposes its file that way); in its folder when
// it is absolute, else in the current one.
void ProposeName(QFileDialog& dialog, const FileChooser& chooser) {
    QString proposed = QFile::decodeName(QByteArray::fromStdString(*chooser.file));
    if (proposed.isEmpty() && !chooser.filters.empty() && !chooser.filters.front().pattern.empty() &&
        !HasWildcard(chooser.filters.front().pattern)) {
        proposed = QFile::decodeName(QByteArray::fromStdString(chooser.filters.front().pattern));
    }
    const QFileInfo proposed_info(proposed);
    if (!proposed.isEmpty() && proposed_info.isAbsolute()) {
        dialog.setDirectory(proposed_info.absolutePath());
        dialog.selectFile(proposed_info.fileName());
    } else {
        dialog.setDirectory(QDir::currentPath());
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
    }
}

bool RunChooser(FileChooser& chooser, bool save) {
    g_chooser_error = 0;
    if (chooser.file == nullptr) {
        g_chooser_error = kChooserInitialization;
        return false;
    }
    Chooser dialog(WidgetOf(chooser.owner), save || (chooser.flags & kOfnPathMustExist) != 0);
    dialog.setObjectName(save ? "saveChooser" : "openChooser");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(FromBytes(chooser.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode((chooser.flags & kOfnFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!chooser.default_extension.empty() && !HasWildcard(chooser.default_extension)) {
        dialog.setDefaultSuffix(FromBytes(chooser.default_extension));
    }
    SetFilters(dialog, chooser);
    ProposeName(dialog, chooser);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;

    const QString chosen = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    const QByteArray path = QFile::encodeName(chosen);
    if (static_cast<std::size_t>(path.size()) + 1 > chooser.max_file) {
        g_chooser_error = kChooserBufferTooSmall;
        return false;
    }
    *chooser.file = path.toStdString();
    // The current directory follows the chooser.
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return true;
}

}  // namespace
}  // namespace qt_backend

bool GetOpenFileName(FileChooser& chooser) { return qt_backend::RunChooser(chooser, false); }
bool GetSaveFileName(FileChooser& chooser) { return qt_backend::RunChooser(chooser, true); }
std::uint32_t ChooserError() { return qt_backend::g_chooser_error; }

}  // namespace quorvel::platform
