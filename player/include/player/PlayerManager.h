#pragma once
// The player itself: owns the audio adapter, configures it from the settings, wires the recorder and
// the effect chain into it, and runs the connect loop over the station's source list (playlists are
// fetched and expanded, one source after another is opened until one plays, every step and failure
// is published as an action). When a stream ends by itself a live stream is reconnected and a
// finite one is followed by the next source.
//
// Threads and locks:
// - initialize, shutdown, play, next, previous, stop, playList, playUrl and handleStreamEnd run on
//   the player's worker thread (the threaded proxy's), one at a time; they block for network access,
//   waits and fade-outs.
// - abort and the quick operations (isMuted, mute, unmute, setVolume, getVolume, getLevel,
//   getPosition, getState, getDevices) run on any other thread and return at once; no lock of the
//   manager is held while the adapter could call back.
// - onStateChanged / onAction are called by the adapter on its threads with the adapter's state
//   lock held. They only mirror, publish and hand work off (postStreamEnd); no connect runs there.
// - State notifications to the manager's observers run under the manager's state-view lock, taken
//   inside the adapter's (lock order adapter -> manager -> proxy).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "fennet/EConfig.h"
#include "player/AdapterInterface.h"
#include "player/ControlInterface.h"

class SourceList;

namespace Player {

class PlayerManager : public fennet::EConfigurable,
                      public ControlInterface,
                      public StateObserver,
                      public ActionObserver {
public:
    using AdapterFactory = std::function<std::unique_ptr<AdapterInterface>()>;

    // Collaborators; every pointer must outlive the manager. The settings and language stores lock
    // themselves; the source list too.
    struct Setup {
        AdapterFactory createAdapter; // called once per initialize, on the worker thread
        fennet::EConfig* settings = nullptr;
        fennet::EConfig* language = nullptr; // the texts of every published message
        SourceList* sources = nullptr;
        StreamParser* recorderParser = nullptr; // the recorder: fed the stream's data
        StateObserver* recorderState = nullptr; // and told of the adapter's states
        StreamDSP* dsp = nullptr;              // the effect chain
        fennet::EString userAgent;             // names the program to the stations' servers
        // Asks for handleStreamEnd to run on the worker thread, behind the commands already
        // queued and dropped like them by a stop. Called from an adapter thread with the adapter's
        // state lock held: must only queue. Without it the end of a stream is only mirrored.
        std::function<void()> postStreamEnd;
        // Length of one second of the retry and restart waits (tests shorten it; the messages
        // still name the seconds).
        std::chrono::milliseconds second{1000};
    };

    static constexpr int kRetryWaitSeconds = 5;
    static constexpr int kRestartWaitSeconds = 10;

    // Registers with the settings store; reads nothing until initialize.
    explicit PlayerManager(Setup setup);
    // Unregisters from the settings store. shutdown must have run (the adapter is gone).
    ~PlayerManager() override;
    PlayerManager(const PlayerManager&) = delete;
    PlayerManager& operator=(const PlayerManager&) = delete;

    // EConfigurable: buffer length, devices and proxy into the adapter (nothing without one).
    // Whichever thread loads the settings store.
    void readConfig(fennet::EConfig& config) override;
    void writeConfig(fennet::EConfig& config) override;

    // ControlInterface (threads as above).
    void initialize() override;
    void shutdown() override;
    void playList(const std::vector<fennet::EString>& urls) override;
    void playUrl(const fennet::EString& url) override;
    bool play() override;
    void stop() override;
    bool next() override;
    bool previous() override;
    // Raises the abort flag and counts the abort: a running connect loop gives up at its next
    // check; Connecting turns into Aborting.
    void abort() override;
    // After abort: ends a retry or restart wait at once and cancels a connect the adapter is still
    // opening (the adapter's stop only flags the cancel then), so that a stop does not wait for the
    // network's time-out. Any thread; returns at once.
    void interruptConnect();
    bool isMuted() override;
    void mute() override;
    void unmute() override;
    void setVolume(double volume) override;
    double getVolume() override;
    uint32_t getLevel() override;
    double getPosition() override;
    State getState() override;
    std::vector<fennet::EString> getDevices() override;

    // Adapter observers.
    void onStateChanged(State state) override;
    void onAction(ActionEvent event) override;

    // The work queued through postStreamEnd, on the worker thread: a live stream publishes
    // Reconnecting and reconnects with General/ReconnectRetries attempts per source and
    // General/RestartRetries restarts of the list; a finite one moves on like next. Whether the
    // stream was live is read here, after the connect that started it has returned.
    void handleStreamEnd();

    // The number of aborts so far. Any thread.
    uint32_t abortCount() const { return aborts_.load(); }
    // Worker thread: runs a command that was queued when abortCount() was `abortsWhenQueued`. A
    // connect loop started by it also gives up when an abort came after the queuing but before the
    // loop cleared the flag at its start, an abort the flag alone would lose.
    void runQueued(uint32_t abortsWhenQueued, const std::function<void()>& command);

    // Tries each source once from the current one; attemptsPerSource > 1 retries a time-out or a
    // failed playlist fetch after a wait of kRetryWaitSeconds, restarts > 0 starts the list again
    // after kRestartWaitSeconds. True when a stream plays. Worker thread.
    bool runConnectLoop(int attemptsPerSource, int restarts);

private:
    bool connectLoop(int attemptsPerSource, int restarts);
    void publish(int32_t action, const fennet::EString& text = {});
    fennet::EString text(const char16_t* key) const;
    // Publishes the waiting notice and sleeps; false when a stop ended the wait.
    bool wait(const char16_t* key, int seconds);
    // A copy, so that a front-end call never holds a lock while the adapter works; the worker
    // alone replaces the pointer.
    std::shared_ptr<AdapterInterface> adapter() const;
    void unmuteLocked(AdapterInterface* adapter);

    Setup setup_;
    std::atomic<bool> abortRequested_{false};
    std::atomic<bool> liveStream_{false};
    std::atomic<uint32_t> aborts_{0};
    std::optional<uint32_t> queuedAt_; // worker only: the abort count when the running command was queued

    mutable std::mutex adapterLock_; // guards only the pointer
    std::shared_ptr<AdapterInterface> adapter_;

    // Held across the adapter's volume calls so that mute, unmute and setVolume stay consistent.
    std::mutex muteLock_;
    bool muted_ = false;
    double savedVolume_ = 1.0;

    std::mutex waitLock_;
    std::condition_variable waitWake_;
};

} // namespace Player
