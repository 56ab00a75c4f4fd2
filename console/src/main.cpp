#include <clocale>
#include <cstdio>
#include <cstring>

#include "Banner.h"
#include "ConsoleUI2.h"
#include "StationFind.h"
#include "TerminalKeys.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/ControlInterface.h"

namespace {

// Asked for before anything starts: no core, no settings file.
bool printInformation(const char* argument) {
    if (std::strcmp(argument, "--version") == 0) {
        const std::string banner = bannerText();
        std::fputs(banner.substr(0, banner.find('\n') + 1).c_str(), stdout);
        return true;
    }
    if (std::strcmp(argument, "--help") == 0) {
        std::fputs(bannerText().c_str(), stdout);
        std::fputs("\nPlays a station, playlist or stream URL (or a playlist file). Keys while it runs:\n", stdout);
        for (const char* line : kKeyHelpLines) std::printf("%s\n", line);
        std::printf("\nrvcon --find TEXT lists the station directory's stations whose name holds TEXT.\n");
        return true;
    }
    return false;
}

// The front end's life: the view observes the core from its construction to its destruction.
void run(int argc, char** argv) {
    RavluneCore& core = RavluneCore::instance(); // loads the settings and the language, starts the player
    // A given target is a new station: nothing of the history's newest entry (its name, its id)
    // may pass to it. Before the view exists, so that this prints nothing.
    if (argc >= 2) MetaManager::instance().newStation({}, {}, {});
    ConsoleUI2 ui(core.player(), MetaManager::instance(), core.recorderManager(), core.dspManager(), stdout);
    if (argc < 2) {
        ui.printBanner();
        return;
    }
    // The banner before the play command: the worker prints its events from the moment it runs.
    TerminalKeys keys;
    ui.printBanner();
    ui.printKeyHelp();
    core.player().playUrl(fennet::EString::fromNarrow(argv[1]));
    ui.runKeyLoop(keys);
}

} // namespace

int main(int argc, char** argv) {
    // Only the character set follows the user's locale: numbers keep their "." everywhere.
    std::setlocale(LC_CTYPE, "");
    if (argc > 1 && printInformation(argv[1])) return 0;
    // A search needs the settings but not the player.
    if (argc > 1 && std::strcmp(argv[1], "--find") == 0) {
        if (argc != 3) {
            std::fputs("Error :: --find takes one text to search for\n", stdout);
            return 2;
        }
        return findStations(fennet::EString::fromNarrow(argv[2]), stdout);
    }
    run(argc, argv);
    // With the view gone: shuts the player down and writes ravlune.xml while every library is
    // still whole.
    RavluneCore::shutdown();
    return 0;
}
