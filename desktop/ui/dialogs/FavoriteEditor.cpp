#include "ui/dialogs/FavoriteEditor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "bridge/QtText.h"
#include "stations/StationNode.h"
#include "ui/DesktopDialogs.h"

namespace UI {
namespace {
constexpr int kAccepted = 1;
constexpr int kCancelled = 2;
constexpr int kFieldLength = 511;
} // namespace

FavoriteEditor::FavoriteEditor(QWidget* parent, StationNode& entry, DesktopDialogs& boxes)
    : QDialog(parent), entry_(entry), boxes_(boxes), title_(new QLineEdit(toQt(entry.title), this)),
      site_(new QLineEdit(toQt(entry.url), this)),
      source_(new QLineEdit(entry.sources.empty() ? QString() : toQt(entry.sources.front()), this)) {
    setWindowTitle(QStringLiteral("Add station to favorites"));
    auto* form = new QFormLayout(this);
    for (QLineEdit* edit : {title_, site_, source_}) edit->setMaxLength(kFieldLength);
    source_->setMinimumWidth(320);
    form->addRow(QStringLiteral("Title"), title_);
    form->addRow(QStringLiteral("Website"), site_);
    form->addRow(QStringLiteral("Source"), source_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FavoriteEditor::confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kCancelled); });
    form->addRow(buttons);
}

void FavoriteEditor::confirm() {
    if (title_->text().isEmpty() || source_->text().isEmpty()) {
        boxes_.message(this, DesktopDialogs::Icon::Warning, QStringLiteral("Warning"),
                       QStringLiteral("The fields Title and Source must not be left blank."));
        return;
    }
    entry_.title = fromQt(title_->text());
    entry_.url = fromQt(site_->text());
    entry_.sources = {fromQt(source_->text())};
    done(kAccepted);
}

int FavoriteEditor::run() { return exec(); }

} // namespace UI
