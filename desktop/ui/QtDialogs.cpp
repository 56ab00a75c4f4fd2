#include "ui/QtDialogs.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "bridge/QtText.h"
#include "core/ProgramInfo.h"
#include "stations/StationNode.h"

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

int QtDialogs::editFavorite(QWidget* parent, StationNode& entry) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Add station to favorites"));
    auto* form = new QFormLayout(&dialog);
    auto* title = new QLineEdit(toQt(entry.title));
    auto* site = new QLineEdit(toQt(entry.url));
    auto* source = new QLineEdit(entry.sources.empty() ? QString() : toQt(entry.sources.front()));
    for (QLineEdit* edit : {title, site, source}) edit->setMaxLength(511);
    source->setMinimumWidth(320);
    form->addRow(QStringLiteral("Title"), title);
    form->addRow(QStringLiteral("Website"), site);
    form->addRow(QStringLiteral("Source"), source);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    int result = 0;
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] {
        result = 2;
        dialog.reject();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (title->text().isEmpty() || source->text().isEmpty()) {
            QMessageBox::warning(&dialog, QStringLiteral("Warning"),
                                 QStringLiteral("The fields Title and Source must not be left blank."));
            return;
        }
        entry.title = fromQt(title->text());
        entry.url = fromQt(site->text());
        entry.sources = {fromQt(source->text())};
        result = 1;
        dialog.accept();
    });
    dialog.exec();
    return result;
}

std::optional<QString> QtDialogs::openUrl(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Open URL"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    edit->setMinimumWidth(360);
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    for (const char* scheme : {"http://", "mms://", "rtsp://"})
        if (pasted.startsWith(QLatin1String(scheme))) edit->setText(pasted);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return edit->text();
}

void QtDialogs::about(QWidget* parent) {
    QMessageBox::about(parent, QStringLiteral("About ") + programName(),
                       programName() + u' ' + toQt(::core::kProgramVersion) +
                           QStringLiteral("\nAn internet-radio player and recorder."));
}

} // namespace UI
