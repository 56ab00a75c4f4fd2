#pragma once
// "Ravlune Preferences": five pages that edit a working copy of the settings. Every control writes
// its setting into the copy as soon as it changes; OK and Apply copy the working copy's values of
// every setting a page shows into the real store at once (only when something changed since the
// last apply) and queue the main window's re-read and save; Cancel drops what was not applied.
// Settings no page shows (the history, the volume, window places) keep what the program stored
// while the dialog was open. Pages are built when first shown, and filling a page's edits already
// counts as a change, as typing would.
//
// Threads: window thread only.

#include <QDialog>
#include <QStringList>

#include <array>
#include <map>
#include <string_view>

#include "fennet/EConfig.h"

class QDialogButtonBox;
class QPushButton;
class QTabWidget;
class RavluneCore;

namespace UI {

class DesktopLauncher;
class MainWindow;
class PreferenceChoosers;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    enum Page { General, More, Recording, Encoding, Advanced, PageCount };

    // The working copy starts as a copy of settings; devices are the player's output names, so
    // list position i is device number i + 1. Apply posts UM_SETTINGS_CHANGED to window.
    PreferencesDialog(fennet::EConfig& settings, const QStringList& devices, MainWindow& window,
                      PreferenceChoosers& choosers, DesktopLauncher& launcher);

    // Shows the page, building it first if it was never shown.
    void showPage(Page page);
    bool isBuilt(Page page) const { return built_[page]; }
    // Copies the pages' settings into the real store if they changed since the last apply.
    void apply();
    bool changed() const { return changed_; }
    const fennet::EConfig& workingCopy() const { return copy_; }
    QPushButton* applyButton() const { return applyButton_; }

private:
    friend class PreferencePage;
    void markChanged();
    // The pages show and edit key, of that type.
    void bind(const char16_t* key, fennet::EConfig::Type type) { bound_.emplace(key, type); }
    void build(int page);

    fennet::EConfig& settings_;
    fennet::EConfig copy_;
    QStringList devices_;
    MainWindow& window_;
    PreferenceChoosers& choosers_;
    DesktopLauncher& launcher_;
    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    std::array<bool, PageCount> built_{};
    std::map<std::u16string_view, fennet::EConfig::Type> bound_;
    bool changed_ = false;
};

// The Settings menu's Preferences: every registered object stores its state first, then the dialog
// runs modally over the window with a fresh copy of the settings and the player's device names.
void openPreferences(RavluneCore& core, MainWindow& window, PreferenceChoosers& choosers, DesktopLauncher& launcher);

} // namespace UI
