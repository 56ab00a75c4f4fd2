#include "ui/DesktopCore.h"

#include "bridge/CoreBridge.h"
#include "core/RavluneCore.h"
#include "player/ControlInterface.h"
#include "ui/Companions.h"
#include "ui/MainWindow.h"

namespace UI {

Core::Core(RavluneCore& core, MetaManager& meta, DesktopDialogs& dialogs, DesktopLauncher& launcher)
    : core_(core), bridge_(std::make_unique<CoreBridge>(core.player(), meta, core.recorderManager())) {
    // Loaded on first use; the menus list them.
    core.presets();
    core.favorites();
    companions_ = std::make_unique<Companions>(core, meta, *bridge_);
    window_ = std::make_unique<MainWindow>(core, meta, *bridge_, dialogs, launcher);
    companions_->attach(*window_);
    connect(window_.get(), &MainWindow::exitRequested, this, &Core::quitRequested);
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
}

void Core::shutdown() {
    if (!window_) return;
    companions_.reset();
    window_.reset(); // writes its settings into the store and lets go of the bridge's signals
    bridge_.reset();
    core_.player().stop();
}

} // namespace UI
