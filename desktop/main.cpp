// ravlune: the desktop program.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "fennet/EString.h"
#include "meta/MetaManager.h"
#include "mpris/MprisService.h"
#include "mpris/SingleInstance.h"
#include "ui/CommandLine.h"
#include "ui/DesktopCore.h"
#include "ui/DesktopLauncher.h"
#include "ui/QtDialogs.h"
#include "ui/QuitSignals.h"

namespace {

std::string versionLine() {
    return fennet::EString(core::kProgramName).toNarrow() + " " + fennet::EString(core::kProgramVersion).toNarrow() + "\n";
}

// Asked for before anything starts: no core, no settings file, no display needed.
bool printInformation(const char* argument) {
    if (std::strcmp(argument, "--version") == 0) {
        std::fputs(versionLine().c_str(), stdout);
        return true;
    }
    if (std::strcmp(argument, "--help") == 0) {
        std::fputs(versionLine().c_str(), stdout);
        std::fputs("Usage: ravlune [URL|playlist ...]\n\n"
                   "Plays the given station, playlist or stream URLs (or playlist files) one after another\n"
                   "until one plays; without any, shows the window with the last station played.\n",
                   stdout);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    if (argc > 1 && printInformation(argv[1])) return 0;

    QApplication app(argc, argv);
    // Only the character set follows the user's locale: numbers keep their "." everywhere.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false); // closing may hide to the tray
    const std::vector<fennet::EString> sources = UI::commandLineSources(argc, argv);
    if (UI::claimOrHandOver(sources) == UI::InstanceClaim::HandedOver) return 0;
    // Before the core starts the audio output: SDL takes SIGTERM and SIGINT for itself (and then
    // ignores them) unless a handler is already there.
    UI::QuitSignals quitSignals;
    RavluneCore& core = RavluneCore::instance();
    {
        UI::XdgLauncher launcher;
        UI::QtDialogs dialogs(launcher);
        UI::Core desktop(core, MetaManager::instance(), dialogs, launcher);
        // exit, not quit: quit first sends every window a close event, which the main window turns
        // into its Close command (hide to the tray, or ask while recording).
        const auto leave = [] { QCoreApplication::exit(0); };
        QObject::connect(&desktop, &UI::Core::quitRequested, &app, leave, Qt::QueuedConnection);
        QObject::connect(&quitSignals, &UI::QuitSignals::quitRequested, &app, leave);
        // Logging out: the settings are saved now; the session then ends the program.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&core] { core.saveSettings(); });
        auto mpris = std::make_unique<UI::MprisService>(core, MetaManager::instance(), desktop.bridge(),
                                                        *desktop.mainWindow());
        desktop.start(sources);
        QApplication::exec();
        mpris.reset(); // announces the stop while the window still stands
        desktop.shutdown();
    }
    // Before the application object goes: the player's threads end while Qt still stands.
    RavluneCore::shutdown();
    return 0;
}
