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
// - A stop reaches the work under way through one cancel token: abort cancels every token handed
//   out so far, and each blocking step (a playlist download, a retry or restart wait) waits on the
//   token of the command it belongs to.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "fennet/ECancelToken.h"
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
    // Waits between the rounds that outlast an outage: the first, doubled each round up to the last.
    static constexpr int kOutageFirstWaitSeconds = 10;
    static constexpr int kOutageLongestWaitSeconds = 300;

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
    // Cancels the work of every command so far: a running connect loop gives up at its next check,
    // its download or wait ends at once; Connecting turns into Aborting.
    void abort() override;
    // After abort: cancels a connect the adapter is still opening (the adapter's stop only flags
    // the cancel then), so that a stop does not wait for the network's time-out. Any thread;
    // returns at once.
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
    // General/RestartRetries restarts of the list, and, while General/KeepReconnecting is on,
    // goes on after them until a connect succeeds or a stop ends it; a finite one moves on like
    // next. Whether the stream was live is read here, after the connect that started it has
    // returned.
    void handleStreamEnd();

    // True while handleStreamEnd reconnects (its attempts and waits). Any thread.
    bool isReconnecting() const { return reconnecting_.load(); }

    // The stamp of a command queued now, and whether an abort came since a stamp. Any thread.
    uint32_t cancelStamp() const { return cancel_.stamp(); }
    bool cancelledSince(uint32_t stamp) const { return cancel_.tokenAt(stamp).isCancelled(); }
    // Worker thread: runs a command that was queued at `stamp` under the token of that time, so an
    // abort that came after the queuing stops it even before it began.
    void runQueued(uint32_t stamp, const std::function<void()>& command);

    // Tries each source once from the current one; attemptsPerSource > 1 retries a time-out or a
    // failed playlist fetch after a wait of kRetryWaitSeconds, restarts > 0 starts the list again
    // after kRestartWaitSeconds. With outlastOutages the list is started again after the restarts
    // too, ever less often (kOutageFirstWaitSeconds doubling up to kOutageLongestWaitSeconds),
    // until a stream plays, a stop ends the loop or a failure is critical. True when a stream
    // plays. Worker thread.
    bool runConnectLoop(int attemptsPerSource, int restarts, bool outlastOutages = false);

private:
    bool connectLoop(const fennet::ECancelToken& token, int attemptsPerSource, int restarts, bool outlastOutages);
    void publish(int32_t action, const fennet::EString& text = {});
    fennet::EString text(const char16_t* key) const;
    // Publishes the waiting notice and sleeps; false when a stop ended the wait.
    bool wait(const fennet::ECancelToken& token, const char16_t* key, int seconds);
    // The token of the running command: the queued one's, else (a direct call) a fresh one.
    fennet::ECancelToken commandToken() const;
    // A stream opened under `token` counts as ending by itself when it stops before the token is
    // cancelled; disarmStream says that this manager is stopping it.
    void armStream(const fennet::ECancelToken& token);
    void disarmStream();
    bool streamEndedByItself() const;
    // A copy, so that a front-end call never holds a lock while the adapter works; the worker
    // alone replaces the pointer.
    std::shared_ptr<AdapterInterface> adapter() const;
    void unmuteLocked(AdapterInterface* adapter);

    Setup setup_;
    std::atomic<bool> liveStream_{false};
    std::atomic<bool> reconnecting_{false};
    fennet::ECancelSource cancel_;
    std::optional<fennet::ECancelToken> queued_; // worker only: the running command's token

    mutable std::mutex streamLock_; // guards only stream_ (adapter threads read it)
    std::optional<fennet::ECancelToken> stream_;

    mutable std::mutex adapterLock_; // guards only the pointer
    std::shared_ptr<AdapterInterface> adapter_;

    // Held across the adapter's volume calls so that mute, unmute and setVolume stay consistent.
    std::mutex muteLock_;
    bool muted_ = false;
    double savedVolume_ = 1.0;
};

} // namespace Player
