#include "core/RavluneCore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/ProgramInfo.h"
#include "fennet/ProgramPath.h"
#include "meta/History.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "player/SourceList.h"
#include "player/ThreadedProxy.h"
#include "player/audio/AudioAdapter.h"
#include "recorder/RecorderManager.h"
#include "stations/StationList.h"

using fennet::EConfig;
using fennet::EString;

namespace {
// Published before start() so that threads started there reach the core; kept published while the
// core shuts down, because the player's worker still needs the stores then.
std::atomic<RavluneCore*> g_core{nullptr};
std::atomic<bool> g_destroyed{false};
// Serialises shutdown with itself (the explicit call and the exit handler).
std::mutex g_shutdownLock;
} // namespace

RavluneCore& RavluneCore::instance() {
    if (RavluneCore* core = g_core.load(std::memory_order_acquire)) return *core;
    if (g_destroyed.load(std::memory_order_acquire)) {
        std::fputs("RavluneCore::instance called after the core was destroyed\n", stderr);
        std::abort();
    }
    auto* core = new RavluneCore();
    g_core.store(core, std::memory_order_release);
    core->start();
    std::atexit(&RavluneCore::shutdown);
    return *core;
}

void RavluneCore::shutdown() {
    std::lock_guard lock(g_shutdownLock);
    RavluneCore* core = g_core.load(std::memory_order_acquire);
    if (!core) return;
    delete core; // still published meanwhile: the worker reaches the stores until it has ended
    g_destroyed.store(true, std::memory_order_release);
    g_core.store(nullptr, std::memory_order_release);
}

RavluneCore::RavluneCore() : settings_(std::make_unique<EConfig>()), language_(std::make_unique<EConfig>()) {
    setDefaults(*settings_);
    loadSettings(); // nothing is registered yet, so nobody is notified; a broken file keeps the defaults
    readConfig(*settings_);
    settings_->registerConfigurable(this);
}

void RavluneCore::start() {
    // Runs once on the main thread, right after the core is published.
    MetaManager& meta = MetaManager::instance();
    recorderManager_ = std::make_unique<RecorderManager>(*settings_, meta);
    dspManager_ = std::make_unique<DSPManager>(*settings_); // reads its settings at once
    sources_ = std::make_unique<SourceList>(*settings_, core::kUserAgent);    // with its three playlist parsers

    Player::PlayerManager::Setup setup;
    setup.createAdapter = [this] { return Player::createAudioAdapter(MetaManager::instance(), settings_.get()); };
    setup.settings = settings_.get();
    setup.language = language_.get();
    setup.sources = sources_.get();
    setup.recorderParser = recorderManager_.get();
    setup.recorderState = recorderManager_.get();
    setup.dsp = dspManager_.get();
    setup.userAgent = core::kUserAgent;
    player_ = std::make_unique<Player::ThreadedProxy>(std::move(setup)); // starts the worker thread
    player_->initialize(); // queued: the worker starts the audio back end while the front end goes on

    // The station history seeds the source list with the newest station.
    StationHistory::Sources historySources{[this] { return sources_->stationUrl(); },
                                           [this](const EString& url) { sources_->setSingle(url); }};
    history_ = std::make_unique<StationHistory>(*settings_, std::move(historySources), meta, [this] { saveSettings(); });
    meta.setHistory(history_.get());
    meta.readConfig(*settings_);
}

Player::ControlInterface& RavluneCore::player() { return *player_; }

StationList& RavluneCore::favorites() {
    if (!favorites_) {
        favorites_ = std::make_unique<StationList>();
        favorites_->load(fennet::resolveProgramPath(u"favorites.xml"));
    }
    return *favorites_;
}

StationList& RavluneCore::presets() {
    if (!presets_) {
        presets_ = std::make_unique<StationList>();
        presets_->load(fennet::resolveProgramPath(u"presets.xml.gz"));
    }
    return *presets_;
}

RavluneCore::~RavluneCore() {
    // The history is written first; the player is shut down while every part it uses still
    // exists (the worker waits here until its shutdown has run); the recorder and DSP managers
    // write their settings as they go, before the file is written; the stores go last.
    MetaManager& meta = MetaManager::instance();
    meta.writeConfig(*settings_);
    settings_->unregisterConfigurable(this);
    if (player_) {
        player_->shutdown();
        player_.reset();
    }
    // Nothing plays any more, so the history is no longer told of played stations.
    meta.setHistory(nullptr);
    history_.reset();
    sources_.reset();
    recorderManager_.reset();
    dspManager_.reset();
    saveSettings();
    language_.reset();
    settings_.reset();
    favorites_.reset();
    presets_.reset();
}

bool RavluneCore::saveSettings() {
    settings_->setRootName(core::kSettingsRoot);
    settings_->setTarget(core::kProgramName);
    settings_->setVersion(core::kProgramVersion);
    return settings_->save(fennet::resolveProgramPath(core::kSettingsFile), u"UTF-8", u"1.0");
}

bool RavluneCore::loadSettings() {
    const EString path = fennet::resolveProgramPath(core::kSettingsFile);
    if (settings_->load(path)) return true;
    // A file that is there but cannot be read (a hand edit with a typo, say) is about to be
    // replaced by the next save: its text is kept beside it first, the newest such copy only.
    const std::filesystem::path file(path.toNarrow());
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error))
        std::filesystem::copy_file(file, file.string() + ".bad", std::filesystem::copy_options::overwrite_existing, error);
    return false;
}

void RavluneCore::readConfig(EConfig& config) {
    // Built aside and swapped in whole: a reader on another thread never sees half a language, and
    // nothing of a previously loaded language survives a switch.
    EConfig texts;
    setLanguageDefaults(texts);
    texts.load(fennet::resolveShippedPath(config.getString(u"General/LanguageFile")));
    language_->assign(texts);
}

void RavluneCore::writeConfig(EConfig&) {}

void RavluneCore::selectLanguage(const LanguageListEntry& entry) {
    settings_->setString(u"General/LanguageFile", entry.path);
    settings_->readConfigurables();
    saveSettings();
}
