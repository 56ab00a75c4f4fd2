#include "ui/DesktopUpdates.h"

#include "bridge/QtText.h"
#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "stations/StationList.h"
#include "stations/UpdateSchedule.h"
#include "ui/Commands.h"
#include "ui/DesktopDialogs.h"
#include "ui/DesktopLauncher.h"
#include "ui/MainWindow.h"

namespace UI {

namespace {
ProgramIdentity identity() { return {::core::kUserAgent, ::core::kBuildVersion}; }
} // namespace

DesktopUpdates::DesktopUpdates(RavluneCore& core, MainWindow& window, DesktopDialogs& dialogs,
                               DesktopLauncher& launcher, UpdateOptions options)
    : core_(core), window_(window), dialogs_(dialogs), launcher_(launcher),
      presets_(core.settings(), core.language(), *this, identity(), options),
      version_(core.settings(), core.language(), *this, identity(), options) {
    connect(&window_, &MainWindow::presetUpdateRequested, this, [this](bool automatic) { updatePresets(automatic); });
}

DesktopUpdates::~DesktopUpdates() = default;

void DesktopUpdates::startUpChecks(int64_t now) {
    fennet::EConfig& settings = core_.settings();
    if (presetCheckDue(settings, now)) updatePresets(true);
    if (versionCheckDue(settings, now)) version_.checkForNewVersion();
}

// Posted to the window thread; work still pending when this object goes is dropped, and it goes
// before the window.
void DesktopUpdates::showMessage(const fennet::EString& caption, const fennet::EString& text) {
    calls_.post([this, c = toQt(caption), t = toQt(text)] {
        dialogs_.message(&window_, DesktopDialogs::Icon::Information, c, t);
    });
}

void DesktopUpdates::offerDownload(const fennet::EString& caption, const fennet::EString& text,
                                   const fennet::EString& address) {
    calls_.post([this, c = toQt(caption), t = toQt(text), a = toQt(address)] {
        if (dialogs_.askOkCancel(&window_, c, t)) launcher_.openAddress(a);
    });
}

void DesktopUpdates::addLogLine(const fennet::EString& text) {
    calls_.post([this, t = toQt(text)] { emit logLine(t); });
}

void DesktopUpdates::presetsReplaced() {
    calls_.post([this] {
        core_.presets().load();
        window_.refresh(RefreshMenus);
    });
}

} // namespace UI
