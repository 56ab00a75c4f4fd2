#include "ui/DesktopCore.h"

#include <chrono>

#include "bridge/CoreBridge.h"
#include "bridge/QtText.h"
#include "core/RavluneCore.h"
#include "player/ControlInterface.h"
#include "player/dsp/WinampPluginLoader.h"
#include "ui/Companions.h"
#include "ui/DesktopUpdates.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/PluginMenu.h"
#include "ui/prefs/PreferencesDialog.h"

namespace UI {

Core::Core(RavluneCore& core, MetaManager& meta, DesktopDialogs& dialogs, DesktopLauncher& launcher,
           UpdateOptions updateOptions)
    : core_(core), bridge_(std::make_unique<CoreBridge>(core.player(), meta, core.recorderManager())) {
    // Loaded on first use; the menus list them.
    core.presets();
    core.favorites();
    companions_ = std::make_unique<Companions>(core, meta, *bridge_);
    window_ = std::make_unique<MainWindow>(core, meta, *bridge_, dialogs, launcher);
    companions_->attach(*window_);
    connect(window_.get(), &MainWindow::exitRequested, this, &Core::quitRequested);
    connect(window_.get(), &MainWindow::preferencesRequested, this,
            [this, &launcher] { openPreferences(core_, *window_, choosers_, launcher); });
    updates_ = std::make_unique<DesktopUpdates>(core, *window_, dialogs, launcher, std::move(updateOptions));
    connect(updates_.get(), &DesktopUpdates::logLine, &companions_->log(),
            [log = &companions_->log()](const QString& line) { log->addLine(fromQt(line)); });
    plugins_ = std::make_unique<Player::WinampPluginLoader>(core.settings(), core.dspManager());
    pluginMenu_ = std::make_unique<PluginMenu>(*plugins_, core.dspManager(), window_.get());
    window_->setPluginMenuSource(pluginMenu_.get());
    window_->askFirstStartQuestions();
}

Core::~Core() { shutdown(); }

void Core::start(const std::vector<fennet::EString>& sources) {
    fennet::EConfig& settings = core_.settings();
    const bool trayAvailable =
        settings.getBool(u"General/TrayOnMinimize") || settings.getBool(u"General/PersistentTrayIcon");
    if (settings.getBool(u"General/StartHidden") && trayAvailable) window_->hideToTray();
    else window_->showWindow();
    companions_->start();
    if (!sources.empty()) core_.player().playList(sources);
    else if (settings.getBool(u"General/AutoPlayOnStart")) window_->onCommand(Command::Play);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    updates_->startUpChecks(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void Core::shutdown() {
    if (!window_) return;
    updates_.reset(); // ends the update jobs while the window they report to stands
    companions_.reset(); // the log window's state goes into the store; the tray icon goes
    window_->setPluginMenuSource(nullptr);
    pluginMenu_.reset(); // closes the effect dialogs
    window_.reset(); // writes its settings into the store and lets go of the bridge's signals
    plugins_.reset(); // writes Plugins/WinampDSP; each plug-in leaves the chain before it is unloaded
    bridge_.reset();
    core_.player().stop();
}

} // namespace UI
