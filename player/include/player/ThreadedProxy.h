#pragma once
// The player the front ends hold. Slow commands (initialize, shutdown, play, next, previous, stop)
// are queued, numbered, to the proxy's own worker thread and run there one at a time in posting
// order; quick ones (volume, mute, level, position, devices, state) go straight through to the
// player manager on the caller's thread. The proxy mirrors the manager's state and actions,
// unchanged, to its own observers, which is where the front ends register.
//
// Threads: every ControlInterface operation may be called from any thread and returns without
// waiting for the network, the audio back end or a fade-out (only the queue lock is taken).
// Observers are called on the thread that changed the manager's state (the worker, the caller of
// stop/abort, or an audio-engine thread), with the adapter's and the manager's state locks held
// and then the proxy's.

#include <memory>

#include "fennet/EThreadedEventHandler.h"
#include "player/ControlInterface.h"
#include "player/PlayerManager.h"

class SourceList;

namespace Player {

// Event ids of the proxy's queue. The parameter is the manager's cancel stamp when the command was
// posted, so that a stop stops a command the worker has already taken (PlayerManager::runQueued)
// and one still queued (skipped when taken).
namespace PlayerCommand {
enum Value : int32_t {
    Initialize = 0,
    Shutdown = 1, // ends the worker
    Play = 2,
    Next = 3,
    Previous = 4,
    Stop = 5,
    // A stream ended by itself. Queued by the manager.
    StreamEnded = 6,
};
} // namespace PlayerCommand

class ThreadedProxy : public ControlInterface,
                      public StateObserver,
                      public ActionObserver,
                      public fennet::EThreadedEventHandler {
public:
    // Creates the player manager from `setup` (its stream-end hand-off is set by the proxy) and
    // starts the worker thread.
    explicit ThreadedProxy(PlayerManager::Setup setup);
    // Waits for the worker to end: shutdown must have been called before.
    ~ThreadedProxy() override;

    void initialize() override;
    // Aborts a connect loop under way and drops the pending commands (leaving must not wait for a
    // connect's time-out), then queues Shutdown.
    void shutdown() override;
    // Replace the source list on the caller's thread, then queue Play.
    void playList(const std::vector<fennet::EString>& urls) override;
    void playUrl(const fennet::EString& url) override;
    // During an automatic reconnect it first ends the reconnect as stop does (without its Stop),
    // so the user's connect starts at once; otherwise it queues behind what is running.
    bool play() override;
    // On the caller's thread: cancels the running connect loop (its download or wait ends at once)
    // and every pending play, next, previous and stream-end command, cancels the adapter's
    // connect; then queues Stop.
    void stop() override;
    bool next() override;
    bool previous() override;
    void abort() override;
    bool isMuted() override;
    void mute() override;
    void unmute() override;
    void setVolume(double volume) override;
    double getVolume() override;
    uint32_t getLevel() override;
    double getPosition() override;
    // The mirrored state, which follows the manager's one notification later.
    State getState() override;
    std::vector<fennet::EString> getDevices() override;

    void onStateChanged(State state) override;
    void onAction(ActionEvent event) override;

    // Worker thread.
    int32_t handleEvent(int32_t id, int32_t param) override;

protected:
    struct DeferStart {};
    // For a derived class that handles more commands: it calls start() at the end of its own
    // constructor, so the worker never sees a half-built object.
    ThreadedProxy(PlayerManager::Setup setup, DeferStart);

private:
    bool post(PlayerCommand::Value command);

    SourceList& sources_;
    std::unique_ptr<PlayerManager> target_;
};

} // namespace Player
