#include "ui/prefs/PreferencesDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "bridge/QtText.h"
#include "core/RavluneCore.h"
#include "player/ControlInterface.h"
#include "ui/MainWindow.h"
#include "ui/prefs/PreferencePage.h"

namespace UI {
namespace {
constexpr const char* kPageTitles[] = {"General", "More", "Recording", "Encoding", "Advanced"};
}

PreferencesDialog::PreferencesDialog(fennet::EConfig& settings, const QStringList& devices, MainWindow& window,
                                     PreferenceChoosers& choosers, DesktopLauncher& launcher)
    : QDialog(&window), settings_(settings), devices_(devices), window_(window), choosers_(choosers),
      launcher_(launcher) {
    setWindowTitle(QStringLiteral("Ravlune Preferences"));
    copy_.assign(settings_);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    for (const char* title : kPageTitles) tabs_->addTab(new QWidget, QString::fromLatin1(title));
    // Wide enough for the widest page, so the sheet keeps its width from tab to tab.
    tabs_->setMinimumWidth(560);
    layout->addWidget(tabs_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    QDialogButtonBox* buttons = buttons_;
    applyButton_ = buttons->button(QDialogButtonBox::Apply);
    applyButton_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(applyButton_, &QPushButton::clicked, this, &PreferencesDialog::apply);
    layout->addWidget(buttons);
    build(General);
    connect(tabs_, &QTabWidget::currentChanged, this, &PreferencesDialog::build);
}

void PreferencesDialog::showPage(Page page) { tabs_->setCurrentIndex(page); }

void PreferencesDialog::build(int page) {
    if (page < 0 || page >= PageCount || built_[page]) return;
    built_[page] = true;
    PreferencePage builder(*this, copy_, tabs_->widget(page));
    switch (page) {
    case General: builder.buildGeneral(); break;
    case More: builder.buildMore(); break;
    case Recording: builder.buildRecording(launcher_); break;
    case Encoding: builder.buildEncoding(); break;
    case Advanced: builder.buildAdvanced(devices_); break;
    default: break;
    }
    // A page built later puts its controls after the sheet's buttons in the focus chain; Tab goes
    // through the page first, then to the buttons.
    QWidget* last = nullptr;
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && tabs_->widget(page)->isAncestorOf(w)) last = w;
    if (!last) return;
    for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Apply}) {
        QPushButton* button = buttons_->button(which);
        setTabOrder(last, button);
        last = button;
    }
}

void PreferencesDialog::markChanged() {
    changed_ = true;
    applyButton_->setEnabled(true);
}

void PreferencesDialog::apply() {
    if (!changed_) return;
    changed_ = false;
    applyButton_->setEnabled(false);
    // Whatever the program changed meanwhile is stored first, so the re-read keeps it; then the
    // pages' settings, all of them, as the sheet shows them.
    settings_.writeConfigurables();
    for (const auto& [key, type] : bound_) settings_.setValue(key, type, copy_.getValue(key, type));
    window_.post(UM_SETTINGS_CHANGED);
}

void openPreferences(RavluneCore& core, MainWindow& window, PreferenceChoosers& choosers, DesktopLauncher& launcher) {
    fennet::EConfig& settings = core.settings();
    settings.writeConfigurables();
    QStringList devices;
    for (const fennet::EString& name : core.player().getDevices()) devices << toQt(name);
    PreferencesDialog dialog(settings, devices, window, choosers, launcher);
    dialog.exec();
}

} // namespace UI
