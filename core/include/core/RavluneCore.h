#pragma once
// The one object that owns every long-lived part of a Ravlune program: the settings store and its
// file, the language texts, and (added as they are built) the managers and the player, started and
// stopped in a fixed order.

#include <memory>
#include <vector>

#include "fennet/EConfig.h"
#include "fennet/EString.h"

class DSPManager;
class RecorderManager;
class SourceList;
class StationHistory;
class StationList;
namespace Player {
class ControlInterface;
class ThreadedProxy;
} // namespace Player

// One language file found in the program's languages folder.
struct LanguageListEntry {
    fennet::EString path; // absolute; what General/LanguageFile receives when it is chosen
    fennet::EString name; // shown in the language menu, e.g. "Pt-br" for lang.pt-br.xml
};

class RavluneCore : public fennet::EConfigurable {
public:
    // Creates, loads and starts the core on the first call. The first call must come from the
    // program's main thread before any other thread of the program exists; later calls from any
    // thread return the same core. Calling this after shutdown is a programming error and aborts.
    static RavluneCore& instance();

    // Stops and destroys the core in its fixed order: the history is written, the player's worker
    // shuts the audio back end down and ends (this blocks until it has), the source list, recorder
    // and DSP managers go (the last two write their settings), ravlune.xml is written, the stores
    // are freed. Every front end calls it on its main thread before main returns or exit() runs,
    // after removing its observers: our threads must have ended before any library's exit handler
    // runs (a library started after the core registers its handler later, so it runs before
    // ours; the TLS library is told never to clean up). Nothing when the core was never made or
    // is gone already. instance() registers this as an exit handler too, as a fallback for a
    // program that leaves through exit() elsewhere: the settings are still written and the worker
    // still joined, after the handlers of libraries that started later.
    static void shutdown();

    RavluneCore(const RavluneCore&) = delete;
    RavluneCore& operator=(const RavluneCore&) = delete;

    // The stores exist for the core's whole life. Each operation on a store is serialised by the
    // store's own lock, so any thread may use them.
    fennet::EConfig& settings() { return *settings_; }
    fennet::EConfig& language() { return *language_; }

    // Created by the start and kept until the core is destroyed; each guards itself (see their
    // headers), so any thread may use them. The player is the threaded proxy: its slow commands
    // are queued to its worker thread.
    DSPManager& dspManager() { return *dspManager_; }
    RecorderManager& recorderManager() { return *recorderManager_; }
    SourceList& sources() { return *sources_; }
    Player::ControlInterface& player();
    StationHistory& history() { return *history_; }

    // Loaded from favorites.xml / presets.xml.gz in the program folder on the first request (a
    // missing file gives an empty list, not loaded again). Front-end thread only.
    StationList& favorites();
    StationList& presets();

    // Writes ravlune.xml in the program folder. Any thread; blocks for the file write. Registered
    // objects write their values first, called with the settings store's lock held, so no caller
    // may hold a lock that a writeConfig takes. False when the file cannot be written.
    bool saveSettings();
    // Reads ravlune.xml; on success every registered object re-reads its values under the store's
    // lock (the core reloads the language). A missing or broken file changes nothing: false. A
    // broken one is copied to ravlune.xml.bad first (replacing an older copy), since the next save
    // replaces it. Elements nested too deeply are left out; the rest loads.
    bool loadSettings();

    // Makes the chosen language current: stores its path in General/LanguageFile, lets every
    // registered object re-read the settings (the texts are reloaded) and saves the settings.
    // Front-end thread; blocks for the reload and the file write.
    void selectLanguage(const LanguageListEntry& entry);

    // Language files in the program's languages folder, sorted by file name. Any thread.
    static std::vector<LanguageListEntry> languageList();

    // Fill any store, so that tests and the preferences dialog can build one without the core.
    static void setDefaults(fennet::EConfig& settings);
    static void setLanguageDefaults(fennet::EConfig& language);
    // The user's XDG music folder followed by "/Ravlune Radio", or "saved" when there is none.
    static fennet::EString defaultRecordingPath();

    // EConfigurable, called by the settings store with its lock held. Reading the settings reloads
    // the language texts (English first, then the file named by General/LanguageFile) and swaps
    // them in under the language store's lock; the core keeps no settings of its own to write.
    void readConfig(fennet::EConfig& config) override;
    void writeConfig(fennet::EConfig& config) override;

private:
    RavluneCore();
    ~RavluneCore() override;
    void start();

    // Created in this order (the stores by the constructor, the rest by start()); destroyed in the
    // fixed shutdown order written out in ~RavluneCore, not in reverse member order.
    std::unique_ptr<fennet::EConfig> settings_;
    std::unique_ptr<fennet::EConfig> language_;
    std::unique_ptr<RecorderManager> recorderManager_;
    std::unique_ptr<DSPManager> dspManager_;
    std::unique_ptr<SourceList> sources_;
    std::unique_ptr<Player::ThreadedProxy> player_;
    std::unique_ptr<StationHistory> history_;
    std::unique_ptr<StationList> favorites_;
    std::unique_ptr<StationList> presets_;
};
