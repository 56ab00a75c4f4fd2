#include "player/audio/AudioAdapter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "meta/MetaManager.h"
#include "player/audio/EngineError.h"

namespace Player {

namespace {

constexpr int32_t kReaderBits = 5; // tokens carry the reader index below the stream generation
constexpr int kOutputEndGraceMs = 1000;
constexpr int kFadeRenderSlackMs = 200; // beyond the blocks' own length, for a busy machine

int32_t tokenFor(int32_t generation, int32_t reader) {
    return ((generation & 0x3FFFFFF) << kReaderBits) | reader;
}

bool hasStreamScheme(const fennet::EString& url) {
    for (const char16_t* scheme : {u"http://", u"https://", u"icy://", u"icyx://", u"mms://", u"rtsp://"})
        if (url.startsWith(scheme)) return true;
    return false;
}

} // namespace

int32_t EngineEventThread::handleEvent(int32_t id, int32_t param) {
    if (id == 0) return -1;
    owner_.handleEngineEvent(id, param);
    return 0;
}

AudioAdapter::AudioAdapter(std::unique_ptr<AudioOutput> output, SourceFactory makeSource, MetaManager& meta,
                           const fennet::EConfig* settings)
    : output_(std::move(output)), makeSource_(std::move(makeSource)), meta_(meta), settings_(settings) {
    eventsRunning_ = events_.begin();
}

AudioAdapter::~AudioAdapter() {
    shuttingDown_.store(true);
    {
        fennet::ELock guard(streamLock_);
        if (source_) closeStream();
        if (tailing_) closeTail();
        releaseDevices();
    }
    endEventThread();
    if (initialized_.exchange(false)) output_->shutdown();
}

void AudioAdapter::endEventThread() {
    if (!eventsRunning_) return;
    events_.postEvent(Quit, 0);
    events_.waitForExit();
    eventsRunning_ = false;
}

bool AudioAdapter::init() {
    if (!output_->init()) {
        errorKind_.store(AdapterError::EngineUnavailable);
        return false;
    }
    initialized_.store(true);
    shuttingDown_.store(false);
    if (!eventsRunning_) eventsRunning_ = events_.begin();
    notify(Action::Initialized);
    return true;
}

void AudioAdapter::shutdown() {
    if (initialized_.load() && errorKind_.load() != AdapterError::EngineUnavailable) {
        shuttingDown_.store(true);
        stop();
        // A reconnect running on the event thread ends at once: play refuses while shutting down.
        endEventThread();
        output_->shutdown();
        initialized_.store(false);
    }
    notify(Action::ShutDown);
}

// --- device selection ---------------------------------------------------------------------

bool AudioAdapter::selectDevices() {
    if (source_) return false;
    fennet::EString selection;
    {
        std::lock_guard guard(configLock_);
        selection = selection_;
    }
    std::lock_guard guard(queryLock_);
    for (DeviceEntry& entry : devices_) {
        entry.readerIndex = -1;
        entry.enabled = false;
        entry.active = false;
    }
    readerCount_ = 0;
    for (int32_t number : parseDeviceSelection(selection)) {
        if (number == 0 || !output_->hasDevice(number)) continue;
        auto it = std::find_if(devices_.begin(), devices_.end(), [&](const DeviceEntry& e) { return e.number == number; });
        if (it == devices_.end()) {
            if (readerCount_ >= OutputSplitter::kMaxReaders) continue;
            DeviceEntry entry;
            entry.number = number;
            entry.readerIndex = readerCount_++;
            entry.enabled = true;
            devices_.push_back(std::move(entry));
            continue;
        }
        // A device taken up by an earlier play is reused.
        it->enabled = true;
        if (it->readerIndex == -1 && readerCount_ < OutputSplitter::kMaxReaders) it->readerIndex = readerCount_++;
    }
    splitter_.setReaderCount(readerCount_);
    return std::any_of(devices_.begin(), devices_.end(), [](const DeviceEntry& e) { return e.enabled && e.readerIndex >= 0; });
}

void AudioAdapter::releaseDevices() {
    std::lock_guard guard(queryLock_);
    while (!devices_.empty()) devices_.pop_back();
}

// --- play and stop ------------------------------------------------------------------------

StreamOptions AudioAdapter::streamOptions() const {
    std::lock_guard guard(configLock_);
    StreamOptions options;
    options.userAgent = userAgent_;
    options.proxy = proxy_;
    options.bufferMs = netBufferMs_;
    options.connectTimeoutMs = connectTimeoutMs_;
    options.readTimeoutMs = readTimeoutMs_;
    options.caFile = caFile_;
    return options;
}

int32_t AudioAdapter::openUrl(StreamSource& source, const fennet::EString& url) {
    lastError_.store(0);
    if (!hasStreamScheme(url)) {
        errorKind_.store(AdapterError::NotAStream);
        return EngineError::Unknown;
    }
    fennet::EString target = url;
    target.replaceAll(u"icy://", u"http://");
    target.replaceAll(u"icyx://", u"http://");
    int32_t code = source.open(target.toUtf8(), streamOptions(), this);
    if (code != 0) {
        lastError_.store(code);
        errorKind_.store(AdapterError::Engine);
    }
    return code;
}

int32_t AudioAdapter::play(const fennet::EString& url) {
    if (url.isEmpty()) return PlayResult::Failed;
    fennet::ELock guard(streamLock_);
    if (source_ || shuttingDown_.load()) return PlayResult::Critical;
    // The same station again while the outputs still play what the dropped stream left: the new
    // connection is joined behind that audio. Another station ends it here.
    if (tailing_ && url != playingUrl_) {
        fadeOut();
        closeTail();
    }
    if (!tailing_ && !selectDevices()) {
        errorKind_.store(AdapterError::NoDevice);
        return PlayResult::Critical;
    }

    meta_.setSource(url);
    std::unique_ptr<StreamSource> source = makeSource_();
    {
        std::lock_guard query(queryLock_);
        connecting_ = source.get();
        abortConnect_ = false;
    }
    notify(Action::Connecting, url);
    setState(Connecting);

    int32_t code = openUrl(*source, url);
    if (code == 0) {
        code = source->waitUntilBuffered();
        if (code != 0) {
            lastError_.store(code);
            errorKind_.store(AdapterError::Engine);
        }
    }
    bool aborted;
    {
        std::lock_guard query(queryLock_);
        connecting_ = nullptr;
        aborted = abortConnect_;
    }
    if (aborted) {
        setState(Aborting);
        source.reset();
        if (tailing_) closeTail();
        releaseDevices();
        setState(Stopped);
        return PlayResult::Cancelled;
    }
    if (code != 0) {
        source.reset();
        // What is left of the tail plays out; a later attempt may still join it.
        if (tailing_) splitter_.endTail();
        setState(Stopped);
        return errorKind_.load() == AdapterError::NotAStream ? PlayResult::Failed : EngineError::playResult(code);
    }
    if (tailing_) {
        const StreamFormat format = source->format();
        if (format.rate == tailFormat_.rate && format.channels == tailFormat_.channels && !tailHasEnded()) {
            joinTail(std::move(source));
            return PlayResult::Ok;
        }
        // The outputs cannot take another format, or have already ended: new ones are opened.
        closeTail();
        if (!selectDevices()) {
            errorKind_.store(AdapterError::NoDevice);
            setState(Stopped);
            return PlayResult::Critical;
        }
    }
    playingUrl_ = url;
    if (!startPlayback(std::move(source))) {
        // No output could be started: nothing would be heard or recorded.
        errorKind_.store(AdapterError::NoDevice);
        setState(Stopped);
        return PlayResult::Critical;
    }
    return PlayResult::Ok;
}

void AudioAdapter::readStreamStart(StreamSource& source) {
    const StreamFormat format = source.format();
    meta_.setSampleRate(static_cast<uint32_t>(format.rate));
    meta_.setChannels(static_cast<uint32_t>(format.channels));
    meta_.setOggFraming(format.codec == CodecKind::OggVorbis || format.codec == CodecKind::Ogg);
    auto reader = std::make_unique<StreamTagReader>(titleCharset()); // reads the settings: not under the pulls' lock
    splitter_.withPullsHeld([&] {
        tagReader_ = std::move(reader);
        tagSource_ = &source;
        rawParsers_ = parsers();
        tagReader_->read(source, meta_);
    });
}

bool AudioAdapter::startPlayback(std::unique_ptr<StreamSource> source) {
    const int32_t generation = generation_.fetch_add(1) + 1;
    const StreamFormat format = source->format();
    readStreamStart(*source);
    splitter_.attach(source.get(), parsers(), dsps());

    const auto gain = static_cast<float>(volume_.load());
    bool started = false;
    for (DeviceEntry& entry : devices_) {
        if (!entry.enabled || entry.readerIndex < 0) continue;
        OutputParams params;
        params.device = entry.number;
        params.rate = format.rate;
        params.channels = format.channels;
        params.source = &splitter_;
        params.reader = entry.readerIndex;
        params.listener = this;
        params.token = tokenFor(generation, entry.readerIndex);
        int32_t error = 0;
        std::unique_ptr<OutputStream> output = output_->open(params, error);
        if (!output) continue;
        // The last output started is the main one (level, stall and end); events of the others
        // are handled only after this function returns, when the main one is settled.
        output->setVolume(gain);
        splitter_.setReaderActive(entry.readerIndex, true);
        output->start();
        mainToken_ = params.token;
        started = true;
        std::lock_guard query(queryLock_);
        mainOutput_ = output.get();
        entry.output = std::move(output);
        entry.active = true;
    }
    {
        std::lock_guard query(queryLock_);
        source_ = std::move(source);
    }
    if (!started) {
        closeStream();
        return false;
    }
    meta_.markPlaying();
    setState(Playing);
    return true;
}

void AudioAdapter::joinTail(std::unique_ptr<StreamSource> source) {
    readStreamStart(*source);
    splitter_.follow(source.get(), parsers(), dsps());
    {
        std::lock_guard query(queryLock_);
        source_ = std::move(source);
    }
    tailing_ = false;
    meta_.markPlaying();
    setState(Playing);
}

void AudioAdapter::keepTail() {
    // Everything the stream left reaches the parsers now, in order, so the Stopped that follows
    // finds a recording complete; the outputs play it meanwhile and the reconnect starts at once.
    tailFormat_ = source_->format();
    splitter_.keepTail();
    closeSource();
    tailing_ = true;
    setState(Stopped);
}

bool AudioAdapter::tailHasEnded() const {
    std::lock_guard query(queryLock_);
    return std::any_of(devices_.begin(), devices_.end(), [](const DeviceEntry& e) { return e.output && e.output->hasEnded(); });
}

void AudioAdapter::closeTail() {
    closeOutputs();
    splitter_.attach(nullptr, {}, {});
    tailing_ = false;
}

void AudioAdapter::closeStream() {
    closeOutputs();
    splitter_.attach(nullptr, {}, {});
    closeSource();
}

void AudioAdapter::closeOutputs() {
    generation_.fetch_add(1); // events of the old outputs are ignored from now on
    std::vector<std::unique_ptr<OutputStream>> outputs;
    {
        std::lock_guard query(queryLock_);
        mainOutput_ = nullptr;
        for (DeviceEntry& entry : devices_) {
            if (entry.output) outputs.push_back(std::move(entry.output));
            entry.active = false;
        }
    }
    mainToken_ = -1;
    outputs.clear(); // joins the playback threads
}

void AudioAdapter::closeSource() {
    std::unique_ptr<StreamSource> source;
    {
        std::lock_guard query(queryLock_);
        source = std::move(source_);
    }
    splitter_.withPullsHeld([&] {
        // What had arrived of the track but was not yet played still belongs to its recording,
        // which is closed when Stopped is published.
        if (source) {
            source->drainCurrentTrack([this](const uint8_t* data, size_t length) {
                for (StreamParser* parser : rawParsers_) parser->parseDecoded(data, length);
            });
        }
        tagReader_.reset();
        tagSource_ = nullptr;
        rawParsers_.clear();
    });
    source.reset();
}

void AudioAdapter::stop() {
    {
        std::lock_guard query(queryLock_);
        if (connecting_ != nullptr) {
            // play() publishes Aborting and closes the stream once the open has returned.
            abortConnect_ = true;
            connecting_->cancel();
            return;
        }
    }
    fennet::ELock guard(streamLock_);
    if (source_) {
        notify(Action::Stopping);
        fadeOut();
        closeStream();
        setState(Stopped);
        releaseDevices();
    } else if (tailing_) {
        // Already Stopped for the observers; only the dropped stream's last audio still plays.
        fadeOut();
        closeTail();
        releaseDevices();
    }
    if (errorKind_.load() != AdapterError::EngineUnavailable) errorKind_.store(AdapterError::None);
}

std::string AudioAdapter::titleCharset() const {
    if (settings_ == nullptr || !settings_->hasKey(u"Meta/TitleCharset")) return {};
    return settings_->getString(u"Meta/TitleCharset").trimmed().toUtf8();
}

bool AudioAdapter::fadeOutEnabled() const {
    if (settings_ == nullptr || !settings_->hasKey(u"General/FadeOut")) return true;
    return settings_->getBool(u"General/FadeOut");
}

void AudioAdapter::fadeOut() {
    if (!fadeOutEnabled()) return;
    auto v = static_cast<float>(volume_.load());
    while (v > 0.05f) {
        {
            std::lock_guard query(queryLock_);
            for (DeviceEntry& entry : devices_)
                if (entry.enabled && entry.readerIndex >= 0 && entry.output) entry.output->setVolume(v);
        }
        v *= 0.95f;
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(std::trunc((1.0f - v) * 10.0f))));
    }
    waitForFadeToBeRendered();
}

void AudioAdapter::waitForFadeToBeRendered() {
    // Outputs render whole blocks ahead of what is heard: one block ramps down to the last step,
    // and once the next one is being rendered the device holds the faded audio, so closing does
    // not cut the sound off at the level of a block rendered mid-fade.
    constexpr uint32_t kBlocks = 2;
    std::vector<std::pair<const OutputStream*, uint32_t>> awaited;
    int32_t blockMs = 0;
    {
        std::lock_guard query(queryLock_);
        for (const DeviceEntry& entry : devices_) {
            if (!entry.enabled || entry.readerIndex < 0 || !entry.output) continue;
            awaited.emplace_back(entry.output.get(), entry.output->blocksRendered() + kBlocks);
            blockMs = std::max(blockMs, entry.output->blockMilliseconds());
        }
    }
    // Outputs are only destroyed under the stream lock, which this thread holds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBlocks * blockMs + kFadeRenderSlackMs);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (std::all_of(awaited.begin(), awaited.end(), [](const auto& a) {
                return a.first->hasEnded() || static_cast<int32_t>(a.first->blocksRendered() - a.second) >= 0;
            }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// --- engine callbacks ---------------------------------------------------------------------

void AudioAdapter::onOutputEvent(int32_t token, Event event) { events_.postEvent(event, token); }

void AudioAdapter::onStreamFinished() { events_.postEvent(SourceFinished, 0); }

void AudioAdapter::handleEngineEvent(int32_t id, int32_t token) {
    fennet::ELock guard(streamLock_);
    if (id == SourceFinished) {
        // A live stream whose server went away: reconnect while its buffered audio plays. (The
        // event may be late: the stream has then already ended and been closed.)
        if (source_ && source_->hasFinished() && source_->length() < 0 && !shuttingDown_.load()) keepTail();
        return;
    }
    if (tailing_ && id == Ended && token == mainToken_) {
        // The tail has played and no reconnect joined it.
        waitForOutputsToEnd();
        closeTail();
        return;
    }
    if (!source_ || token != mainToken_) return;
    switch (id) {
    case Stalled: setState(Buffering); break;
    case Resumed: setState(Playing); break;
    case Ended:
        waitForOutputsToEnd();
        // The devices stay taken up; the next play reuses them.
        closeStream();
        setState(Stopped);
        break;
    default: break;
    }
}

void AudioAdapter::waitForOutputsToEnd() {
    // The other outputs run on their own clocks and may be a block or two behind the main one.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOutputEndGraceMs);
    for (;;) {
        {
            std::lock_guard query(queryLock_);
            if (std::all_of(devices_.begin(), devices_.end(), [](const DeviceEntry& e) { return !e.output || e.output->hasEnded(); }))
                return;
        }
        if (std::chrono::steady_clock::now() > giveUp) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void AudioAdapter::onRawData(const uint8_t* data, size_t length) {
    for (StreamParser* parser : rawParsers_) parser->parseRaw(data, length);
}

void AudioAdapter::onMetadataChanged() {
    if (tagReader_ && tagSource_) tagReader_->read(*tagSource_, meta_);
}

// --- queries and settings -----------------------------------------------------------------

fennet::EString AudioAdapter::errorText() {
    switch (errorKind_.load()) {
    case AdapterError::EngineUnavailable: return u"Could not start the sound output.";
    case AdapterError::NoDevice: return u"No soundcard configured.";
    case AdapterError::NotAStream: return u"Target is not recognized as a valid stream.";
    case AdapterError::Engine: return EngineError::text(lastError_.load());
    default: return u"No error";
    }
}

void AudioAdapter::setUserAgent(const fennet::EString& agent) {
    std::lock_guard guard(configLock_);
    userAgent_ = agent.toUtf8();
}

void AudioAdapter::setProxy(const fennet::EString& proxy) {
    std::lock_guard guard(configLock_);
    proxy_ = proxy.toUtf8();
}

void AudioAdapter::setNetBuffer(int32_t milliseconds) {
    std::lock_guard guard(configLock_);
    netBufferMs_ = milliseconds;
}

void AudioAdapter::setTimeouts(int32_t connectMs, int32_t readMs) {
    std::lock_guard guard(configLock_);
    connectTimeoutMs_ = connectMs;
    readTimeoutMs_ = readMs;
}

void AudioAdapter::setCaFile(const std::string& path) {
    std::lock_guard guard(configLock_);
    caFile_ = path;
}

void AudioAdapter::setDevices(const fennet::EString& selection) {
    std::lock_guard guard(configLock_);
    selection_ = selection.trimmed(u" ,");
}

void AudioAdapter::setVolume(double volume) {
    volume_.store(volume);
    std::lock_guard query(queryLock_);
    for (DeviceEntry& entry : devices_)
        if (entry.enabled && entry.active && entry.output) entry.output->setVolume(static_cast<float>(volume));
}

double AudioAdapter::volume() { return volume_.load(); }

uint32_t AudioAdapter::level() {
    std::lock_guard query(queryLock_);
    return mainOutput_ ? mainOutput_->level() : 0;
}

double AudioAdapter::progress() {
    std::lock_guard query(queryLock_);
    if (!source_) return -1;
    int64_t length = source_->length();
    if (length <= 0) return -1;
    return static_cast<double>(static_cast<uint64_t>(source_->position())) * 100.0 / static_cast<double>(length);
}

bool AudioAdapter::isUnbounded() {
    std::lock_guard query(queryLock_);
    return source_ && source_->length() < 0;
}

std::vector<fennet::EString> AudioAdapter::deviceNames() {
    std::vector<fennet::EString> names;
    for (const fennet::EString& name : output_->deviceNames())
        if (name.findNoCase(u"Bluetooth") < 0 && name.findNoCase(u"Emulated") < 0) names.push_back(name);
    return names;
}

} // namespace Player
