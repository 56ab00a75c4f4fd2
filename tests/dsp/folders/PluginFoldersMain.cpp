// Prints the folders the plug-in host searches, one per line ("native " or "ladspa " and the
// path), for a test that runs copies of this program from an installed-looking layout.

#include <cstdio>

#include "player/dsp/WinampPluginLoader.h"

int main() {
    const Player::PluginFolders folders = Player::PluginFolders::standard();
    for (const std::string& f : folders.native) std::printf("native %s\n", f.c_str());
    for (const std::string& f : folders.ladspa) std::printf("ladspa %s\n", f.c_str());
    return 0;
}
