// Shows QFileDialog for the portable requests and answers in the shape of the Windows dialogs.
#include "platform/qt/qt_pickers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

namespace qt {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString decodePath(const std::string& path) { return QFile::decodeName(path.c_str()); }

// The dialog stays over the owner's window when the owner is one of ours.
QWidget* ownerWidget(forms::NativeHandle owner) {
    if (owner == 0) return nullptr;
    QWidget* widget = QWidget::find(static_cast<WId>(owner));
    return widget ? widget->window() : nullptr;
}

// The window a request without an owner came from: the active one or, while a Wayland
// activation is still on its way to Qt, the one holding the keyboard focus.
QWidget* openingWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->window() : nullptr;
}

// "Name (pattern pattern)"; "*.*" means every file on Windows, "*" says so here.
QStringList nameFilters(const std::vector<dialogs::FileFilter>& filters) {
    QStringList list;
    for (const dialogs::FileFilter& filter : filters) {
        QStringList patterns = fromUtf8(filter.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        list << fromUtf8(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                    QLatin1Char(')');
    }
    return list;
}

// One file: its path and a NUL. Several: the folder, a NUL, each name and a NUL, one more
// NUL; a file outside the folder keeps its full path, as a typed path does on Windows.
std::string windowsAnswer(const QStringList& files, const QString& folder) {
    if (files.size() == 1) return pathBytes(files.front()) + '\0';
    std::string answer = pathBytes(folder) + '\0';
    const QDir dir(folder);
    for (const QString& file : files) {
        const QFileInfo info(file);
        const bool inFolder = QDir(info.absolutePath()) == dir;
        answer += pathBytes(inFolder ? info.fileName() : info.absoluteFilePath()) + '\0';
    }
    return answer + '\0';
}

}  // namespace

std::optional<std::string> QtPickers::browseForFolder(const dialogs::FolderRequest& request) {
    QFileDialog dialog(ownerWidget(request.owner), fromUtf8(request.title),
                       decodePath(request.startFolder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    // With files the tree lists them too; the choice is still a folder.
    dialog.setOption(QFileDialog::ShowDirsOnly, !request.includeFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return pathBytes(dialog.selectedFiles().front());
}

std::string QtPickers::chooseFile(const dialogs::FileRequest& request) {
    // The request names no owner: the dialog belongs to the window it was opened from, so it
    // stays over it, and a tiling compositor floats it instead of fitting it into the desktop.
    QFileDialog dialog(openingWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.title.empty()) dialog.setWindowTitle(fromUtf8(request.title));
    if (!request.initialFolder.empty()) dialog.setDirectory(decodePath(request.initialFolder));
    const QStringList filters = nameFilters(request.filters);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.defaultExtension.empty()) {
        QString suffix = fromUtf8(request.defaultExtension);
        if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
        dialog.setDefaultSuffix(suffix);
    }
    switch (request.kind) {
        case 0:
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case 1:
            dialog.setFileMode(QFileDialog::ExistingFiles);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            break;
        default:
            // Qt asks before replacing an existing file unless told not to.
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            break;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return windowsAnswer(dialog.selectedFiles(), dialog.directory().absolutePath());
}

}  // namespace qt
