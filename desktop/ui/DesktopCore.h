#pragma once
// The desktop program's owner object: the bridge to the core and the main window, the start (shown
// or hidden, the command line's sources or the automatic play) and the shutdown.
//
// Threads: window thread only.

#include <QObject>

#include <memory>
#include <vector>

#include "fennet/EString.h"
#include "ui/prefs/PreferenceChoosers.h"
#include "stations/UpdateOptions.h"

class CoreBridge;
class MetaManager;
class RavluneCore;

namespace Player {
class WinampPluginLoader;
}

namespace UI {

class Companions;
class DesktopDialogs;
class DesktopLauncher;
class DesktopUpdates;
class MainWindow;
class PluginMenu;

class Core : public QObject {
    Q_OBJECT
public:
    // Builds the bridge, the main window, the plug-in list (its Plugins menu) and the update jobs,
    // and asks the first start's questions. All given must outlive this object; updateOptions are
    // the update jobs' (tests shorten them).
    Core(RavluneCore& core, MetaManager& meta, DesktopDialogs& dialogs, DesktopLauncher& launcher,
         UpdateOptions updateOptions = {});
    ~Core() override;

    // Shows the window (or hides it to the tray) and plays the given sources, else the automatic
    // play of General/AutoPlayOnStart; then starts the update checks that are due.
    void start(const std::vector<fennet::EString>& sources);
    // Writes the window's and the plug-ins' settings into the store, closes the window, unloads
    // the plug-ins (safe while audio plays) and stops the player. Once.
    void shutdown();

    MainWindow* mainWindow() const { return window_.get(); }
    Companions* companions() const { return companions_.get(); }
    DesktopUpdates* updates() const { return updates_.get(); }
    PluginMenu* pluginMenu() const { return pluginMenu_.get(); }
    CoreBridge& bridge() const { return *bridge_; }

signals:
    // The user chose Exit (and did not cancel it).
    void quitRequested();

private:
    RavluneCore& core_;
    std::unique_ptr<CoreBridge> bridge_;
    std::unique_ptr<Companions> companions_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<DesktopUpdates> updates_; // goes before the window
    std::unique_ptr<Player::WinampPluginLoader> plugins_;
    std::unique_ptr<PluginMenu> pluginMenu_;
    QtPreferenceChoosers choosers_;
};

} // namespace UI
