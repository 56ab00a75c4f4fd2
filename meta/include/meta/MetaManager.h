#pragma once
// What is playing: the chosen station, where it was opened from, its name and web address as the
// stream announces them, the current track, bit rate and stream format. The audio adapter feeds it;
// front ends and the recorder read it and observe it.
//
// Threads: setters come from the player's worker thread and audio-library threads, getters from any
// thread. Every text and number field and the observer list are guarded by one recursive lock;
// getters return copies. Observers are called synchronously, in registration order, with that lock
// held (see MetaObserver). Sample rate and channel count are atomics and take no lock.

#include <atomic>
#include <cstdint>
#include <vector>

#include "fennet/EConfig.h"
#include "fennet/ECriticalSection.h"
#include "fennet/EObserverList.h"
#include "fennet/EString.h"
#include "fennet/ETimerManager.h"
#include "meta/MetaObserver.h"

class MetaManager;

// The station history's seam. The core creates the history, hands it over with setHistory and keeps
// it alive while the manager can still call it (until the player has shut down).
class MetaHistoryInterface : public fennet::EConfigurable {
public:
    // A stream of the current station has started to play; play start is already set. Called by
    // markPlaying on the thread that reports playback (an audio-library or the worker thread),
    // without the manager's lock held. May call the manager's getters and setters.
    virtual void stationPlayed(MetaManager& meta) = 0;
};

class MetaManager : public fennet::ETimerTarget, public fennet::EConfigurable {
public:
    // The process-wide manager, created on first use and kept until the process ends. Any thread.
    static MetaManager& instance();

    // A free-standing manager (tests); the program uses instance(). Starts as after
    // newStation("", "", "").
    MetaManager();
    MetaManager(const MetaManager&) = delete;
    MetaManager& operator=(const MetaManager&) = delete;

    // Not owned. Removal drops every occurrence; an observer removes itself before it is destroyed.
    // Any thread, also from inside metaChanged (fennet::EObserverList).
    void addObserver(MetaObserver* observer);
    void removeObserver(MetaObserver* observer);

    // Not owned; null detaches. Set before playback can start and cleared only after it has ended.
    void setHistory(MetaHistoryInterface* history);

    // Starts a new station: station id "0", the three texts as given, no track, bit rate, stream
    // type and play start 0, track start now; then raises events 0, 1 and 2 in that order.
    void newStation(const fennet::EString& source, const fennet::EString& stationTitle,
                    const fennet::EString& stationUrl);

    // The text setters ignore a text equal (exactly, untrimmed) to the stored one; otherwise they
    // store it trimmed of " \t\n\r" and raise their event. setStationId raises none.
    void setStationId(const fennet::EString& id);
    void setSource(const fennet::EString& source);             // event 0
    void setStationTitle(const fennet::EString& title);        // event 0
    void setStationUrl(const fennet::EString& url);            // event 0; only "http..." or "www..."
    void setTrackTitle(const fennet::EString& title);          // event 1; track start := now
    // Store and raise event 2 only when the value differs from the stored one.
    void setBitrate(int32_t kbps);
    void setStreamType(int32_t code);

    // Decoded stream format, stored by the adapter at each playback start and read by the recorder.
    // No event, no lock.
    void setSampleRate(uint32_t hertz) { sampleRate_.store(hertz, std::memory_order_relaxed); }
    void setChannels(uint32_t count) { channels_.store(count, std::memory_order_relaxed); }
    uint32_t sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    uint32_t channels() const { return channels_.load(std::memory_order_relaxed); }
    // The stream comes in Ogg pages, whatever its codec (Opus and FLAC have no type code of their
    // own); stored like the format.
    void setOggFraming(bool ogg) { oggFraming_.store(ogg, std::memory_order_relaxed); }
    bool oggFraming() const { return oggFraming_.load(std::memory_order_relaxed); }

    // A stream has started to play: play start and track start := now, then the history (if set)
    // is told. Called by the adapter; raises no event.
    void markPlaying();

    fennet::EString stationId() const;
    fennet::EString source() const;
    fennet::EString stationTitle() const;
    fennet::EString stationUrl() const;
    fennet::EString trackTitle() const;
    int32_t bitrate() const;
    int32_t streamType() const;
    // Milliseconds of fennet::processMillis(); play start is 0 while the station has not played.
    uint64_t playStart() const;
    uint64_t trackStart() const;

    // "128 kbps, Streaming MP3 Audio"; without the bit-rate part when it is 0; empty for an unknown
    // stream type whatever the bit rate.
    fennet::EString streamInfoText() const;

    // Re-announces the current track (event 1). Timer thread.
    void onTimer(int32_t timerId) override;

    // Read and write the station history through the history seam; nothing when none is set. The
    // core calls them directly at start and at exit; the manager is not registered with the store.
    void readConfig(fennet::EConfig& config) override;
    void writeConfig(fennet::EConfig& config) override;

private:
    // Runs the change rule on `field`; true when the value was stored. Lock held by the caller.
    static bool storeText(fennet::EString& field, const fennet::EString& value);
    void raise(int32_t event);
    // A copy of the field, taken under the lock.
    template <typename T>
    T locked(const T& field) const {
        fennet::ELock guard(lock_);
        return field;
    }

    mutable fennet::ECriticalSection lock_;
    fennet::EObserverList<MetaObserver> observers_; // notified with lock_ held
    fennet::EString stationId_;
    fennet::EString source_;
    fennet::EString stationTitle_;
    fennet::EString stationUrl_;
    fennet::EString trackTitle_;
    int32_t bitrate_ = 0;
    int32_t streamType_ = 0;
    uint64_t playStart_ = 0;
    uint64_t trackStart_ = 0;
    std::atomic<uint32_t> sampleRate_{0};
    std::atomic<uint32_t> channels_{0};
    std::atomic<bool> oggFraming_{false};
    std::atomic<MetaHistoryInterface*> history_{nullptr};
};
