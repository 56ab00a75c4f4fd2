#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>

#include "ui/prefs/PreferenceChoosers.h"

namespace UI {
namespace {

QString imageFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Image files (%1)").arg(patterns.join(u' '));
}

} // namespace

std::optional<QColor> QtPreferenceChoosers::colour(QWidget* parent, const QColor& current) {
    const QColor chosen = QColorDialog::getColor(current, parent);
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

std::optional<QString> QtPreferenceChoosers::file(QWidget* parent, FileKind kind, const QString& startFolder) {
    QFileDialog dialog(parent, QString(), startFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    switch (kind) {
    case FileKind::Icon: dialog.setNameFilter(imageFilter()); break;
    case FileKind::Language: dialog.setNameFilter(QStringLiteral("Language XML files (lang.*.xml)")); break;
    case FileKind::Executable:
        // Any program will do, whatever its name: the list shows executable files and folders.
        dialog.setWindowTitle(QStringLiteral("Executable files"));
        dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        break;
    }
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString chosen = dialog.selectedFiles().front();
        if (kind != FileKind::Executable || QFileInfo(chosen).isExecutable()) return chosen;
    }
    return std::nullopt;
}

std::optional<QString> QtPreferenceChoosers::folder(QWidget* parent, const QString& title, const QString& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, startFolder);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

} // namespace UI
