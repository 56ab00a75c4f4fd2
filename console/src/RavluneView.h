#pragma once
// A front end's view of the core: turns the player's states and actions, the metadata events and
// the recorder events into nineteen named view events, each empty by default.
//
// Threads: events arrive on whatever thread raised them (the player's worker, engine threads, the
// metadata manager's callers) with the raiser's locks held, so overrides only do short work.

#include <cstdint>

#include "fennet/EString.h"
#include "meta/MetaObserver.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderObserver.h"

class MetaManager;
class RecorderManager;

class RavluneView : public MetaObserver, public RecorderObserver, public Player::ActionObserver,
                    public Player::StateObserver {
public:
    // All three must outlive the view.
    RavluneView(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder);
    // Leaves the three if the derived class has not done so.
    ~RavluneView() override;
    RavluneView(const RavluneView&) = delete;
    RavluneView& operator=(const RavluneView&) = delete;

    // Dispatchers; values outside the known ones do nothing.
    void metaChanged(int32_t event) override;
    void recorderChanged(int32_t event) override;
    void onAction(Player::ActionEvent event) override;
    void onStateChanged(Player::State state) override;

    virtual void onStopped() {}
    virtual void onDownloading() {}
    virtual void onConnectingState() {}
    virtual void onAborting() {}
    virtual void onBuffering() {}
    virtual void onPlaying() {}
    virtual void onRecordingStarted() {}
    virtual void onRecorderIdle() {}
    virtual void onRecordingFailed() {}
    virtual void onStopping() {}
    virtual void onConnecting(const fennet::EString& url) { (void)url; }
    virtual void onReconnecting() {}
    virtual void onRetrievingPlaylist(const fennet::EString& url) { (void)url; }
    virtual void onMessage(const fennet::EString& text) { (void)text; }
    virtual void onAllFailed() {}
    virtual void onInitialized() {}
    virtual void onShutDown() {}
    virtual void onStationTitle() {}
    virtual void onTrackTitle() {}
    virtual void onStreamFormat() {}

protected:
    // Registration order: action and state observer of the player, metadata observer, recorder
    // observer; detach removes them the other way round. Events may arrive on other threads as
    // soon as attach has begun, so the most-derived class calls attach at the end of its
    // constructor and detach at the start of its destructor: no event then meets a half-built or
    // half-destroyed object. Front end's thread.
    void attach();
    void detach();

    Player::ControlInterface& player_;
    MetaManager& meta_;
    RecorderManager& recorder_;

private:
    bool attached_ = false;
};
