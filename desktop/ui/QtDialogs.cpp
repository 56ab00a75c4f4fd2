#include "ui/QtDialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "bridge/QtText.h"
#include "core/ProgramInfo.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/FavoriteEditor.h"
#include "ui/dialogs/OpenUrlDialog.h"

namespace UI {
namespace {

QString programName() { return toQt(::core::kProgramName); }

// Reads "\r\n" and "\n\r" pairs as one line end, and any single "\r" or "\n" as one too.
QString lineEnds(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            out += c;
            continue;
        }
        out += u'\n';
        if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c) ++i;
    }
    return out;
}

} // namespace

QString boxText(const QString& text) { return lineEnds(text); }

void QtDialogs::message(QWidget* parent, Icon icon, const QString& caption, const QString& text) {
    const QMessageBox::Icon shown = icon == Icon::Error     ? QMessageBox::Critical
                                    : icon == Icon::Warning ? QMessageBox::Warning
                                                            : QMessageBox::Information;
    QMessageBox box(shown, caption, boxText(text), QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::askYesNo(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, boxText(text), QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::askOkCancel(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Information, caption, boxText(text), QMessageBox::Ok | QMessageBox::Cancel, parent);
    return box.exec() == QMessageBox::Ok;
}

int QtDialogs::chooseLanguage(QWidget* parent, const QStringList& names) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Welcome ") + programName());
    auto* layout = new QVBoxLayout(&dialog);
    auto* welcome = new QLabel(QStringLiteral("Welcome to %1!\nPlease select your preferred language.").arg(programName()));
    layout->addWidget(welcome);
    auto* list = new QComboBox(&dialog);
    list->addItems(names);
    list->setCurrentIndex(static_cast<int>(names.indexOf(QStringLiteral("English"))));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel (use default)"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentIndex();
}

int QtDialogs::editFavorite(QWidget* parent, StationNode& entry) { return FavoriteEditor(parent, entry, *this).run(); }

std::optional<QString> QtDialogs::openUrl(QWidget* parent) { return OpenUrlDialog(parent).run(); }

void QtDialogs::about(QWidget* parent) { AboutDialog(parent, launcher_).exec(); }

} // namespace UI
