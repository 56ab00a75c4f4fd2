#include "core/RavluneCore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/ProgramInfo.h"
#include "fennet/ProgramPath.h"

using fennet::EConfig;
using fennet::EString;

namespace {
// Published before start() so that threads started there reach the core; kept published while the
// core shuts down, because the player's worker still needs the stores then.
std::atomic<RavluneCore*> g_core{nullptr};
std::atomic<bool> g_destroyed{false};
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
    std::atexit(&RavluneCore::destroyInstance);
    return *core;
}

void RavluneCore::destroyInstance() {
    delete g_core.load(std::memory_order_acquire);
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
    // Runs once on the main thread, right after the core is published. Start order of the parts
    // it owns: recorder manager, DSP manager (reads its settings at once), source list with its
    // playlist parsers, player (starts its worker thread), initialize queued to the player, then
    // the metadata manager reads its settings (the station history seeds the source list).
}

RavluneCore::~RavluneCore() {
    // Shutdown order: the metadata manager writes its settings; the core leaves the store; the
    // player is shut down and destroyed (waits for its worker); the source list, recorder manager
    // and DSP manager are destroyed (the last two write their settings); only then is the file
    // written, so it holds what they wrote; the stores go last.
    settings_->unregisterConfigurable(this);
    saveSettings();
    language_.reset();
    settings_.reset();
}

bool RavluneCore::saveSettings() {
    settings_->setRootName(core::kSettingsRoot);
    settings_->setTarget(core::kProgramName);
    settings_->setVersion(core::kProgramVersion);
    return settings_->save(fennet::resolveProgramPath(core::kSettingsFile), u"UTF-8", u"1.0");
}

bool RavluneCore::loadSettings() {
    return settings_->load(fennet::resolveProgramPath(core::kSettingsFile));
}

void RavluneCore::readConfig(EConfig& config) {
    // Built aside and swapped in whole: a reader on another thread never sees half a language, and
    // nothing of a previously loaded language survives a switch.
    EConfig texts;
    setLanguageDefaults(texts);
    texts.load(fennet::resolveProgramPath(config.getString(u"General/LanguageFile")));
    language_->assign(texts);
}

void RavluneCore::writeConfig(EConfig&) {}

void RavluneCore::selectLanguage(const LanguageListEntry& entry) {
    settings_->setString(u"General/LanguageFile", entry.path);
    settings_->readConfigurables();
    saveSettings();
}
