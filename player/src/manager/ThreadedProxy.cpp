#include "player/ThreadedProxy.h"

#include "player/SourceList.h"

namespace Player {

ThreadedProxy::ThreadedProxy(PlayerManager::Setup setup) : ThreadedProxy(std::move(setup), DeferStart{}) { start(); }

ThreadedProxy::ThreadedProxy(PlayerManager::Setup setup, DeferStart) : sources_(*setup.sources) {
    setup.postStreamEnd = [this] { post(PlayerCommand::StreamEnded); };
    target_ = std::make_unique<PlayerManager>(std::move(setup));
    target_->StateView::addObserver(this);
    target_->ActionView::addObserver(this);
}

ThreadedProxy::~ThreadedProxy() {
    waitForExit();
    target_->ActionView::removeObserver(this);
    target_->StateView::removeObserver(this);
    target_.reset();
}

void ThreadedProxy::initialize() { post(PlayerCommand::Initialize); }

void ThreadedProxy::shutdown() {
    // Leaving the program must not wait for a connect's time-out or a reconnect's waits.
    target_->abort();
    clearEvents();
    target_->interruptConnect();
    post(PlayerCommand::Shutdown);
}

void ThreadedProxy::playList(const std::vector<fennet::EString>& urls) {
    sources_.setList(urls);
    play();
}

void ThreadedProxy::playUrl(const fennet::EString& url) {
    sources_.setSingle(url);
    play();
}

bool ThreadedProxy::play() {
    // The user's connect does not wait behind an automatic reconnect's waits and attempts: those
    // are cancelled, as a stop cancels them, and the connect queued after the cancel runs next.
    if (target_->isReconnecting()) {
        target_->abort();
        target_->interruptConnect();
    }
    return post(PlayerCommand::Play);
}

void ThreadedProxy::stop() {
    // Cancels the running command's work and every command queued so far, which the worker then
    // skips (Initialize excepted: the back end is still wanted).
    target_->abort();
    target_->interruptConnect();
    post(PlayerCommand::Stop);
}

bool ThreadedProxy::next() { return post(PlayerCommand::Next); }
bool ThreadedProxy::previous() { return post(PlayerCommand::Previous); }
void ThreadedProxy::abort() { target_->abort(); }
bool ThreadedProxy::isMuted() { return target_->isMuted(); }
void ThreadedProxy::mute() { target_->mute(); }
void ThreadedProxy::unmute() { target_->unmute(); }
void ThreadedProxy::setVolume(double volume) { target_->setVolume(volume); }
double ThreadedProxy::getVolume() { return target_->getVolume(); }
uint32_t ThreadedProxy::getLevel() { return target_->getLevel(); }
double ThreadedProxy::getPosition() { return target_->getPosition(); }
State ThreadedProxy::getState() { return state(); }
std::vector<fennet::EString> ThreadedProxy::getDevices() { return target_->getDevices(); }

void ThreadedProxy::onStateChanged(State newState) { setState(newState); }
void ThreadedProxy::onAction(ActionEvent event) { notify(event.action, event.text); }

bool ThreadedProxy::post(PlayerCommand::Value command) {
    return postEvent(command, static_cast<int32_t>(target_->cancelStamp()));
}

int32_t ThreadedProxy::handleEvent(int32_t id, int32_t param) {
    const auto stamp = static_cast<uint32_t>(param);
    const bool stoppable = id == PlayerCommand::Play || id == PlayerCommand::Next || id == PlayerCommand::Previous ||
                           id == PlayerCommand::StreamEnded;
    if (stoppable && target_->cancelledSince(stamp)) return 0; // a stop came after it was queued
    int32_t result = 0;
    target_->runQueued(stamp, [&] {
        switch (id) {
        case PlayerCommand::Initialize: target_->initialize(); break;
        case PlayerCommand::Shutdown:
            target_->shutdown();
            result = -1;
            break;
        case PlayerCommand::Play: target_->play(); break;
        case PlayerCommand::Next: target_->next(); break;
        case PlayerCommand::Previous: target_->previous(); break;
        case PlayerCommand::Stop: target_->stop(); break;
        case PlayerCommand::StreamEnded: target_->handleStreamEnd(); break;
        default: break;
        }
    });
    return result;
}

} // namespace Player
