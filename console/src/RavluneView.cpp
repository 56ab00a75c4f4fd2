#include "RavluneView.h"

#include "meta/MetaManager.h"
#include "recorder/RecorderManager.h"

RavluneView::RavluneView(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder)
    : player_(player), meta_(meta), recorder_(recorder) {}

RavluneView::~RavluneView() { detach(); }

void RavluneView::attach() {
    if (attached_) return;
    attached_ = true;
    player_.ActionView::addObserver(this);
    player_.StateView::addObserver(this);
    meta_.addObserver(this);
    recorder_.addObserver(this);
}

void RavluneView::detach() {
    if (!attached_) return;
    attached_ = false;
    recorder_.removeObserver(this);
    meta_.removeObserver(this);
    player_.StateView::removeObserver(this);
    player_.ActionView::removeObserver(this);
}

void RavluneView::metaChanged(int32_t event) {
    switch (event) {
    case StationChanged: onStationTitle(); break;
    case TrackChanged: onTrackTitle(); break;
    case FormatChanged: onStreamFormat(); break;
    default: break;
    }
}

void RavluneView::recorderChanged(int32_t event) {
    switch (event) {
    case FileOpened: onRecordingStarted(); break;
    case NoWriter: onRecorderIdle(); break;
    case Failed: onRecordingFailed(); break;
    default: break;
    }
}

void RavluneView::onAction(Player::ActionEvent event) {
    switch (event.action) {
    case Player::Action::Stopping: onStopping(); break;
    case Player::Action::Connecting: onConnecting(event.text); break;
    case Player::Action::Reconnecting: onReconnecting(); break;
    case Player::Action::RetrievingPlaylist: onRetrievingPlaylist(event.text); break;
    case Player::Action::Message: onMessage(event.text); break;
    case Player::Action::AllFailed: onAllFailed(); break;
    case Player::Action::Initialized: onInitialized(); break;
    case Player::Action::ShutDown: onShutDown(); break;
    default: break;
    }
}

void RavluneView::onStateChanged(Player::State state) {
    switch (state) {
    case Player::Stopped: onStopped(); break;
    case Player::Downloading: onDownloading(); break;
    case Player::Connecting: onConnectingState(); break;
    case Player::Aborting: onAborting(); break;
    case Player::Buffering: onBuffering(); break;
    case Player::Playing: onPlaying(); break;
    default: break;
    }
}
