// Which of the player's, the metadata's and the recorder's events become log lines, and in which colour.
#include "bridge/QtText.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "meta/MetaObserver.h"
#include "player/PlayerTypes.h"
#include "recorder/RecorderManager.h"
#include "recorder/RecorderObserver.h"
#include "ui/LogWindow.h"

namespace UI {

void LogWindow::onAction(int action, const QString& value) {
    switch (action) {
    case Player::Action::Connecting:
        setColour(Neutral);
        log(text(u"Log/Message/Connecting"), fromQt(value));
        newConnection_ = true;
        lastStation_ = {};
        lastTrack_ = {};
        break;
    case Player::Action::Reconnecting:
        setColour(Alert);
        log(text(u"Log/Message/ConnectionLost"));
        break;
    case Player::Action::RetrievingPlaylist:
        setColour(Neutral);
        log(text(u"Log/Message/DlPlaylist"), fromQt(value));
        break;
    case Player::Action::Message:
    case Player::Action::AllFailed:
        // The player's own text, never a format: a "%s" in it shows as it is.
        setColour(Alert);
        addLine(fromQt(value));
        break;
    default: break;
    }
}

void LogWindow::onState(int state) {
    playerState_ = state;
    if (state == Player::Stopped) {
        setColour(Alert);
        log(text(u"Log/Message/Stopped"));
    } else if (state == Player::Playing && newConnection_) {
        stationStep();
        trackStep();
        newConnection_ = false;
    }
}

void LogWindow::onMeta(int event) {
    // A title that changes while buffering waits for the next event while playing.
    if (playerState_ != Player::Playing) return;
    if (event == MetaObserver::StationChanged && newConnection_) {
        stationStep();
        newConnection_ = false;
    }
    trackStep();
}

void LogWindow::onRecorder(int event) {
    if (event != RecorderObserver::Failed) return;
    setColour(Alert);
    addLine(core_.recorderManager().lastFailure().report());
}

void LogWindow::stationStep() {
    const fennet::EString station = meta_.stationTitle();
    if (!station.isEmpty() && station != lastStation_) {
        setColour(Station);
        addLine(station);
        lastStation_ = station;
    } else if (newConnection_) {
        log(text(u"Log/Message/Playing"));
    }
}

void LogWindow::trackStep() {
    const fennet::EString track = meta_.trackTitle();
    if (!track.isEmpty() && track != lastTrack_ && !newConnection_) {
        setColour(Track);
        addLine(track);
        lastTrack_ = track;
    }
}

} // namespace UI
