#include "player/dsp/DSPPlugin.h"

#include <utility>

#include "player/DSPManager.h"

namespace Player {

DSPPlugin::DSPPlugin(DSPManager& chain, fennet::EString id, fennet::EString description)
    : chain_(chain), id_(std::move(id)), description_(std::move(description)) {}

DSPPlugin::~DSPPlugin() = default;

bool DSPPlugin::enabled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return enabled_;
}

bool DSPPlugin::initialised() const {
    std::lock_guard<std::mutex> guard(lock_);
    return initialised_;
}

bool DSPPlugin::ensureInitialised() {
    std::lock_guard<std::mutex> guard(lock_);
    if (initialised_) return false;
    initialise();
    initialised_ = true;
    return true;
}

void DSPPlugin::setEnabled(bool on) {
    if (on) ensureInitialised();
    std::lock_guard<std::mutex> guard(lock_);
    if (on == enabled_) return;
    // The chain's walk never takes this lock, so waiting for it here cannot deadlock.
    if (on) {
        beforeEnable();
        chain_.addStage(this);
    }
    else chain_.removeStage(this);
    enabled_ = on;
}

} // namespace Player
