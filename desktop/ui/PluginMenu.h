#pragma once
// The Plugins menu over the plug-in list: Enable switches an entry on or off, Configure runs a
// native plug-in's own configuration or opens the generated dialog of a LADSPA effect (one per
// effect; a second Configure brings it to the front).
//
// Threads: window thread only. The list and the chain must outlive the menu source.

#include <QPointer>

#include <map>

#include "ui/LadspaDialog.h"
#include "ui/PluginMenuSource.h"

class DSPManager;
class QWidget;

namespace Player {
class WinampPluginLoader;
}

namespace UI {

class PluginMenu final : public PluginMenuSource {
public:
    // Dialogs open over `dialogParent` (the main window; null for none).
    PluginMenu(Player::WinampPluginLoader& loader, const DSPManager& chain, QWidget* dialogParent);
    // Closes the dialogs still open.
    ~PluginMenu() override;
    PluginMenu(const PluginMenu&) = delete;
    PluginMenu& operator=(const PluginMenu&) = delete;

    std::vector<Entry> plugins() const override;
    void toggle(int index) override;
    void configure(int index) override;

    // The open dialog of entry `index`, or null.
    LadspaDialog* dialog(int index) const;

private:
    Player::WinampPluginLoader& loader_;
    const DSPManager& chain_;
    QWidget* const dialogParent_;
    std::map<int, QPointer<LadspaDialog>> dialogs_;
};

} // namespace UI
