#pragma once
// The plug-in list of the Plugins menu: native plug-ins (dsp_*.so, in file-name order, from the
// program's plugins folder and then the installed one), then the LADSPA effects that fit the
// chain. Plugins/WinampDSP names the enabled entries by id, joined with ",": a native plug-in's
// id is its full path, a LADSPA effect's the library's full path, "#" and the effect's label.
//
// Threads: construction, destruction and the list's setters on the front end's thread;
// readConfig/writeConfig also on whichever thread loads or saves the store (with its lock held).
// The chain must outlive the loader; destroying the loader while audio plays is safe, because
// every entry leaves the chain (waiting for a walk that uses it) before it is unloaded.

#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "fennet/EConfig.h"
#include "player/dsp/DSPPlugin.h"

class DSPManager;

namespace Player {

struct PluginFolders {
    std::vector<std::string> native; // searched for dsp_*.so, in this order
    std::vector<std::string> ladspa; // searched for *.so
    // <program folder>/plugins, and <prefix>/lib/ravlune/plugins for an installed program;
    // LADSPA_PATH (":"-separated) or else /usr/lib/ladspa and /usr/local/lib/ladspa.
    static PluginFolders standard();
};

class WinampPluginLoader final : public fennet::EConfigurable {
public:
    // Scans the folders, registers with the store and reads Plugins/WinampDSP at once. Files that
    // do not load, lack the export or yield no module are left out without a report.
    WinampPluginLoader(fennet::EConfig& config, DSPManager& chain, const PluginFolders& folders = PluginFolders::standard());
    // Writes the settings, unregisters, then releases the entries from the last to the first.
    ~WinampPluginLoader() override;
    WinampPluginLoader(const WinampPluginLoader&) = delete;
    WinampPluginLoader& operator=(const WinampPluginLoader&) = delete;

    // Index i is the menu's i-th plug-in.
    const std::vector<std::unique_ptr<DSPPlugin>>& plugins() const { return plugins_; }

    // Enables every entry the setting names (reading never disables); the entries read their own
    // settings (a LADSPA effect's control values) first.
    void readConfig(fennet::EConfig& config) override;
    // The enabled entries' ids in list order (empty when none is), and the entries' own settings.
    void writeConfig(fennet::EConfig& config) override;

private:
    using FileSet = std::set<std::pair<dev_t, ino_t>>; // the library files loaded so far
    void scanNative(const std::string& folder, FileSet& seen);
    void scanLadspa(const std::string& folder, FileSet& seen);
    DSPPlugin* find(const fennet::EString& token) const;

    fennet::EConfig& config_;
    DSPManager& chain_;
    std::vector<std::unique_ptr<DSPPlugin>> plugins_;
};

} // namespace Player
