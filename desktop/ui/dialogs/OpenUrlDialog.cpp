#include "ui/dialogs/OpenUrlDialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/ClipboardText.h"

namespace UI {

QString OpenUrlDialog::prefill(const QString& clipboard) {
    const QString address = trimmedText(clipboard);
    for (const char* scheme : {"http://", "https://", "mms://", "rtsp://", "icy://"})
        if (address.startsWith(QLatin1String(scheme))) return address;
    return {};
}

OpenUrlDialog::OpenUrlDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Open URL"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(prefill(clipboardText()), this);
    edit_->setMinimumWidth(360);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::optional<QString> OpenUrlDialog::run() {
    if (exec() != QDialog::Accepted) return std::nullopt;
    return edit_->text();
}

} // namespace UI
