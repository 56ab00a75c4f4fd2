#include "player/PlayerManager.h"

#include <utility>

#include "player/SourceList.h"
#include "stations/SystemProxy.h"

namespace Player {

namespace {

// The proxy as the adapter takes it: the system's, or the configured host with its port, or none.
fennet::EString proxyText(fennet::EConfig& config) {
    if (config.getBool(u"General/UseSystemProxy")) return readSystemProxy();
    const fennet::EString host = config.getString(u"General/Proxy");
    if (host.isEmpty()) return {};
    return fennet::EString::format(u"%s:%d", host, config.getInt(u"General/ProxyPort"));
}

} // namespace

PlayerManager::PlayerManager(Setup setup) : setup_(std::move(setup)) {
    setup_.settings->registerConfigurable(this);
}

PlayerManager::~PlayerManager() { setup_.settings->unregisterConfigurable(this); }

std::shared_ptr<AdapterInterface> PlayerManager::adapter() const {
    std::lock_guard lock(adapterLock_);
    return adapter_;
}

void PlayerManager::readConfig(fennet::EConfig& config) {
    const std::shared_ptr<AdapterInterface> a = adapter();
    if (!a) return;
    a->setNetBuffer(config.getInt(u"Sound/BufferSize"));
    a->setDevices(config.getString(u"Sound/PlayOnDevices"));
    a->setProxy(proxyText(config));
}

void PlayerManager::writeConfig(fennet::EConfig&) {}

void PlayerManager::initialize() {
    if (adapter() || !setup_.createAdapter) return;
    std::shared_ptr<AdapterInterface> a = setup_.createAdapter();
    if (!a) return;
    a->ActionView::addObserver(this);
    if (!a->init()) {
        a->shutdown();
        a->ActionView::removeObserver(this);
        return;
    }
    fennet::EConfig& settings = *setup_.settings;
    a->setUserAgent(setup_.userAgent);
    a->setProxy(proxyText(settings));
    a->setVolume(settings.getInt(u"Session/Volume") / 100.0);
    if (setup_.recorderParser) a->addParser(setup_.recorderParser);
    if (setup_.dsp) a->addDSP(setup_.dsp);
    if (setup_.recorderState) a->StateView::addObserver(setup_.recorderState);
    a->StateView::addObserver(this);
    {
        std::lock_guard lock(adapterLock_);
        adapter_ = std::move(a);
    }
    readConfig(settings);
}

void PlayerManager::shutdown() {
    std::shared_ptr<AdapterInterface> a;
    {
        std::lock_guard lock(adapterLock_);
        a = std::move(adapter_);
    }
    if (!a) return;
    a->StateView::removeObserver(this);
    if (setup_.recorderState) a->StateView::removeObserver(setup_.recorderState);
    a->clearDSPs();
    a->clearParsers();
    a->shutdown();
    a->ActionView::removeObserver(this);
}

void PlayerManager::playList(const std::vector<fennet::EString>& urls) {
    setup_.sources->setList(urls);
    play();
}

void PlayerManager::playUrl(const fennet::EString& url) {
    setup_.sources->setSingle(url);
    play();
}

bool PlayerManager::play() {
    if (const auto a = adapter(); a && a->state() != Stopped) stop();
    unmute();
    return runConnectLoop(1, 0);
}

void PlayerManager::stop() {
    disarmStream();
    if (const auto a = adapter()) a->stop();
}

bool PlayerManager::next() {
    stop();
    if (!setup_.sources->hasNext()) return false;
    setup_.sources->next();
    unmute();
    return runConnectLoop(1, 0);
}

bool PlayerManager::previous() {
    stop();
    if (!setup_.sources->hasPrevious()) return false;
    setup_.sources->previous();
    unmute();
    return runConnectLoop(1, 0);
}

void PlayerManager::abort() {
    cancel_.cancel();
    if (state() == Connecting) setState(Aborting);
}

void PlayerManager::runQueued(uint32_t stamp, const std::function<void()>& command) {
    queued_ = cancel_.tokenAt(stamp);
    command();
    queued_.reset();
}

fennet::ECancelToken PlayerManager::commandToken() const { return queued_ ? *queued_ : cancel_.token(); }

void PlayerManager::armStream(const fennet::ECancelToken& token) {
    std::lock_guard lock(streamLock_);
    stream_ = token;
}

void PlayerManager::disarmStream() {
    std::lock_guard lock(streamLock_);
    stream_.reset();
}

bool PlayerManager::streamEndedByItself() const {
    std::lock_guard lock(streamLock_);
    return stream_ && !stream_->isCancelled();
}

void PlayerManager::interruptConnect() {
    if (const auto a = adapter(); a && a->state() == Connecting) a->stop();
}

bool PlayerManager::isMuted() {
    std::lock_guard lock(muteLock_);
    return muted_;
}

void PlayerManager::mute() {
    const auto a = adapter();
    std::lock_guard lock(muteLock_);
    muted_ = true;
    if (!a) return;
    savedVolume_ = a->volume();
    a->setVolume(0.0);
}

void PlayerManager::unmute() {
    const auto a = adapter();
    std::lock_guard lock(muteLock_);
    unmuteLocked(a.get());
}

void PlayerManager::unmuteLocked(AdapterInterface* a) {
    if (!muted_) return;
    muted_ = false;
    if (a) a->setVolume(savedVolume_);
}

void PlayerManager::setVolume(double volume) {
    const auto a = adapter();
    std::lock_guard lock(muteLock_);
    if (a) a->setVolume(volume);
    muted_ = false;
}

double PlayerManager::getVolume() {
    const auto a = adapter();
    std::lock_guard lock(muteLock_);
    if (muted_) return savedVolume_;
    return a ? a->volume() : 0.0;
}

uint32_t PlayerManager::getLevel() {
    const auto a = adapter();
    return a ? a->level() : 0;
}

double PlayerManager::getPosition() {
    const auto a = adapter();
    return a ? a->progress() : 0.0;
}

State PlayerManager::getState() { return state(); }

std::vector<fennet::EString> PlayerManager::getDevices() {
    const auto a = adapter();
    return a ? a->deviceNames() : std::vector<fennet::EString>{};
}

void PlayerManager::onAction(ActionEvent event) {
    // The connect loop announces its own Connecting, with the URL.
    if (event.action == Action::Connecting) return;
    publish(event.action);
}

void PlayerManager::onStateChanged(State newState) {
    const bool endedByItself = newState == Stopped && state() != Connecting && streamEndedByItself();
    if (!endedByItself) {
        setState(newState);
        return;
    }
    setState(Stopped);
    // The reconnect or the next connect runs on the worker, never inside this adapter callback.
    if (setup_.postStreamEnd) setup_.postStreamEnd();
}

void PlayerManager::handleStreamEnd() {
    if (commandToken().isCancelled()) return;
    if (!liveStream_) {
        next();
        return;
    }
    publish(Action::Reconnecting);
    fennet::EConfig& settings = *setup_.settings;
    reconnecting_ = true;
    runConnectLoop(settings.getInt(u"General/ReconnectRetries"), settings.getInt(u"General/RestartRetries"),
                   settings.getBool(u"General/KeepReconnecting"));
    reconnecting_ = false;
}

void PlayerManager::publish(int32_t action, const fennet::EString& text) { notify(action, text); }

fennet::EString PlayerManager::text(const char16_t* key) const { return setup_.language->getString(key); }

} // namespace Player
