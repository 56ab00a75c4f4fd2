#include "meta/MetaManager.h"

#include <algorithm>

#include "fennet/EClock.h"
#include "meta/StreamType.h"

using fennet::ELock;
using fennet::EString;

MetaManager& MetaManager::instance() {
    // Never destroyed: the core's exit handler and late library callbacks may still reach it.
    static MetaManager* const manager = new MetaManager();
    return *manager;
}

MetaManager::MetaManager() {
    newStation({}, {}, {});
}

void MetaManager::addObserver(MetaObserver* observer) { observers_.add(observer); }

void MetaManager::removeObserver(MetaObserver* observer) { observers_.remove(observer); }

void MetaManager::setHistory(MetaHistoryInterface* history) {
    history_.store(history, std::memory_order_release);
}

void MetaManager::raise(int32_t event) {
    ELock guard(lock_);
    observers_.notify([event](MetaObserver& observer) { observer.metaChanged(event); });
}

bool MetaManager::storeText(EString& field, const EString& value) {
    // Compared untrimmed on purpose: a value that comes again with white space around it is
    // announced again.
    if (field == value) return false;
    field = value.trimmed();
    return true;
}

void MetaManager::newStation(const EString& source, const EString& stationTitle, const EString& stationUrl) {
    ELock guard(lock_);
    stationId_ = u"0";
    source_ = source;
    stationTitle_ = stationTitle;
    stationUrl_ = stationUrl;
    trackTitle_ = EString();
    bitrate_ = 0;
    streamType_ = 0;
    playStart_ = 0;
    trackStart_ = fennet::processMillis();
    raise(MetaObserver::StationChanged);
    raise(MetaObserver::TrackChanged);
    raise(MetaObserver::FormatChanged);
}

void MetaManager::setStationId(const EString& id) {
    ELock guard(lock_);
    storeText(stationId_, id);
}

void MetaManager::setSource(const EString& source) {
    ELock guard(lock_);
    if (storeText(source_, source)) raise(MetaObserver::StationChanged);
}

void MetaManager::setStationTitle(const EString& title) {
    ELock guard(lock_);
    if (storeText(stationTitle_, title)) raise(MetaObserver::StationChanged);
}

void MetaManager::setStationUrl(const EString& url) {
    if (!url.startsWith(u"http") && !url.startsWith(u"www")) return;
    ELock guard(lock_);
    if (storeText(stationUrl_, url)) raise(MetaObserver::StationChanged);
}

void MetaManager::setTrackTitle(const EString& title) {
    ELock guard(lock_);
    if (!storeText(trackTitle_, title)) return;
    trackStart_ = fennet::processMillis();
    raise(MetaObserver::TrackChanged);
}

void MetaManager::setBitrate(int32_t kbps) {
    ELock guard(lock_);
    if (bitrate_ == kbps) return;
    bitrate_ = kbps;
    raise(MetaObserver::FormatChanged);
}

void MetaManager::setStreamType(int32_t code) {
    ELock guard(lock_);
    if (streamType_ == code) return;
    streamType_ = code;
    raise(MetaObserver::FormatChanged);
}

void MetaManager::markPlaying() {
    {
        ELock guard(lock_);
        // 0 means "not playing", so a start in the process's first millisecond still counts as 1.
        playStart_ = std::max<uint64_t>(1, fennet::processMillis());
        trackStart_ = playStart_;
    }
    // Outside the lock: the history saves the settings file, which must not stall the getters.
    if (MetaHistoryInterface* history = history_.load(std::memory_order_acquire)) history->stationPlayed(*this);
}

EString MetaManager::stationId() const { return locked(stationId_); }
EString MetaManager::source() const { return locked(source_); }
EString MetaManager::stationTitle() const { return locked(stationTitle_); }
EString MetaManager::stationUrl() const { return locked(stationUrl_); }
EString MetaManager::trackTitle() const { return locked(trackTitle_); }
int32_t MetaManager::bitrate() const { return locked(bitrate_); }
int32_t MetaManager::streamType() const { return locked(streamType_); }
uint64_t MetaManager::playStart() const { return locked(playStart_); }
uint64_t MetaManager::trackStart() const { return locked(trackStart_); }

EString MetaManager::streamInfoText() const {
    ELock guard(lock_);
    EString text = StreamType::text(streamType_);
    if (text.isEmpty() || bitrate_ == 0) return text;
    return EString::format(u"%d kbps, ", bitrate_) + text;
}

void MetaManager::onTimer(int32_t) {
    raise(MetaObserver::TrackChanged);
}

void MetaManager::readConfig(fennet::EConfig& config) {
    if (MetaHistoryInterface* history = history_.load(std::memory_order_acquire)) history->readConfig(config);
}

void MetaManager::writeConfig(fennet::EConfig& config) {
    if (MetaHistoryInterface* history = history_.load(std::memory_order_acquire)) history->writeConfig(config);
}
