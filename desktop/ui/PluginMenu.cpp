#include "ui/PluginMenu.h"

#include "bridge/QtText.h"
#include "player/DSPManager.h"
#include "player/dsp/WinampPluginLoader.h"

namespace UI {

PluginMenu::PluginMenu(Player::WinampPluginLoader& loader, const DSPManager& chain, QWidget* dialogParent)
    : loader_(loader), chain_(chain), dialogParent_(dialogParent) {}

PluginMenu::~PluginMenu() {
    for (auto& [index, open] : dialogs_) delete open.data();
}

std::vector<PluginMenuSource::Entry> PluginMenu::plugins() const {
    std::vector<Entry> entries;
    for (const auto& plugin : loader_.plugins()) entries.push_back({toQt(plugin->description()), plugin->enabled()});
    return entries;
}

void PluginMenu::toggle(int index) {
    if (index < 0 || static_cast<size_t>(index) >= loader_.plugins().size()) return;
    Player::DSPPlugin& plugin = *loader_.plugins()[static_cast<size_t>(index)];
    plugin.setEnabled(!plugin.enabled());
}

void PluginMenu::configure(int index) {
    if (index < 0 || static_cast<size_t>(index) >= loader_.plugins().size()) return;
    Player::DSPPlugin& plugin = *loader_.plugins()[static_cast<size_t>(index)];
    auto* effect = dynamic_cast<Player::LadspaDSP*>(&plugin);
    if (!effect) {
        plugin.configure();
        return;
    }
    effect->configure();
    QPointer<LadspaDialog>& open = dialogs_[index];
    if (!open) {
        open = new LadspaDialog(*effect, chain_.streamFormat().rate, dialogParent_);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
}

LadspaDialog* PluginMenu::dialog(int index) const {
    const auto found = dialogs_.find(index);
    return found == dialogs_.end() ? nullptr : found->second.data();
}

} // namespace UI
