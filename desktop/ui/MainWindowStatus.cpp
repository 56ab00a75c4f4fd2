// What the main window shows and how it follows the player: titles, buttons, status bar, meter.
#include <QLabel>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>

#include "bridge/QtText.h"
#include "fennet/EClock.h"
#include "meta/MetaManager.h"
#include "player/ControlInterface.h"
#include "player/SourceList.h"
#include "recorder/RecorderManager.h"
#include "recorder/RecorderObserver.h"
#include "stations/DirectoryPages.h"
#include "ui/DesktopDialogs.h"
#include "ui/Endpoints.h"
#include "ui/LinkLabel.h"
#include "ui/MainWindow.h"
#include "ui/ProgramTitle.h"
#include "ui/StatusParts.h"

namespace UI {
namespace {

// Minutes are not limited to two digits.
QString minutesAndSeconds(uint64_t ms) {
    return QString::asprintf("%02d:%02d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60));
}

uint64_t since(uint64_t start) {
    const uint64_t now = fennet::processMillis();
    return now > start ? now - start : 0;
}

} // namespace

QString MainWindow::text(const char16_t* key) const { return toQt(core_.language().getString(key)); }

bool MainWindow::popupsDisabled() const { return settings_.getBool(u"General/DisablePopups"); }

void MainWindow::setStatus(int part, const QString& value) { status_->setPart(part, value); }

QString MainWindow::statusText(int part) const { return status_->part(part); }

QString MainWindow::stationName() const {
    const QString name = toQt(meta_.stationTitle());
    return name.isEmpty() ? programTitle() : name;
}

QString MainWindow::trackTitle() const {
    const QString title = toQt(meta_.trackTitle());
    return title.isEmpty() ? text(u"Main/Text/NoTitle") : title;
}

QString MainWindow::webSite() const {
    const QString site = toQt(meta_.stationUrl());
    return site.isEmpty() ? toQt(kProgramWebSite) : site;
}

QString MainWindow::trackTime() const { return minutesAndSeconds(since(meta_.trackStart())); }

QString MainWindow::secondValue() const {
    const double position = core_.player().getPosition();
    if (position != -1) return QString::asprintf("%d%%", static_cast<int>(position + 0.5));
    return minutesAndSeconds(since(meta_.playStart()));
}

void MainWindow::setNowPlaying(const QString& value) {
    if (value == nowPlaying_) return;
    nowPlaying_ = value;
    emit nowPlayingChanged(value);
}

void MainWindow::refresh(int part) {
    if (part == RefreshAll || part == RefreshIcon) refreshIcon();
    if (part == RefreshAll || part == RefreshButtons) refreshButtons();
    if (part == RefreshAll || part == RefreshTitles) refreshTitles();
    if (part == RefreshAll || part == RefreshMenus) buildMenuBar();
}

// The tray icon's owner chooses the icons and shows or removes the tray icon.
void MainWindow::refreshIcon() { emit iconRefreshDue(); }

void MainWindow::refreshButtons() {
    SourceList& sources = core_.sources();
    button(Command::Previous)->setEnabled(sources.hasPrevious());
    button(Command::Next)->setEnabled(sources.hasNext());
    infoBox_->setTitle(text(u"Main/Text/InfoBox"));
    playBox_->setTitle(text(u"Main/Text/PlayBox"));
    button(Command::Previous)->setText(text(u"Main/Buttons/Prev"));
    button(Command::Play)->setText(text(u"Main/Buttons/Play"));
    button(Command::Stop)->setText(text(u"Main/Buttons/Stop"));
    button(Command::Next)->setText(text(u"Main/Buttons/Next"));

    RecorderManager& recorder = core_.recorderManager();
    const Player::State state = core_.player().getState();
    QPushButton* record = button(Command::Record);
    const bool playing = state == Player::Buffering || state == Player::Playing;
    record->setEnabled(!playing || recorder.canRecord());
    record->setText(text(recorder.isRecording() && record->isEnabled() ? u"Main/Buttons/RecOn" : u"Main/Buttons/RecOff"));
    button(Command::Mute)->setText(text(core_.player().isMuted() ? u"Main/Buttons/MuteOn" : u"Main/Buttons/MuteOff"));
}

void MainWindow::refreshTitles() {
    // Labels show "&" as it is; only menus need it escaped.
    const QString station = stationName();
    const QString track = trackTitle();
    const QString site = webSite();
    stationLine_->setText(station);
    if (site.left(511) != linkLine_->text().left(511)) {
        linkLine_->setText(site);
        const fennet::EString id = meta_.stationId();
        const QString page = id == u"0" ? QString() : toQt(directoryStationPage(settings_, id));
        if (!page.isEmpty()) {
            linkLine_->setTarget(page);
            linkLine_->setColour(QColor(200, 50, 0));
        } else {
            linkLine_->setTarget({});
            linkLine_->setColour(QColor(0, 50, 240));
        }
    }
    switch (core_.player().getState()) {
    case Player::Stopped:
    case Player::Connecting:
        setNowPlaying({});
        titleLine_->setText(text(core_.player().getState() == Player::Stopped ? u"Main/Text/NotPlaying"
                                                                              : u"Main/Text/Connecting"));
        setWindowTitle(programTitle());
        emit noticesDue();
        break;
    case Player::Aborting: titleLine_->setText(text(u"Main/Text/AbortingConnect")); break;
    case Player::Buffering:
    case Player::Playing: {
        titleLine_->setText(track);
        const QString announced = toQt(meta_.trackTitle());
        const QString shown = announced.isEmpty() ? station : announced;
        setNowPlaying(shown);
        setWindowTitle(shown);
        break;
    }
    default: break;
    }
}

void MainWindow::streamTypeUpdate() {
    const QString info = toQt(meta_.streamInfoText());
    typeLine_->setText(info.isEmpty() ? text(u"Main/Text/UnknownType") : info);
}

void MainWindow::onMeta(int event) {
    if (event == MetaObserver::StationChanged || event == MetaObserver::TrackChanged) post(UM_TITLE_CHANGED);
    else if (event == MetaObserver::FormatChanged) post(UM_STREAM_TYPE);
}

void MainWindow::titleChanged() {
    const Player::State state = core_.player().getState();
    if (state != Player::Buffering && state != Player::Playing) return;
    refresh(RefreshTitles);
    emit noticesDue();
}

void MainWindow::onAction(int action, const QString& value) {
    switch (action) {
    case Player::Action::Stopping:
        button(Command::Play)->setEnabled(false);
        button(Command::Stop)->setEnabled(false);
        break;
    case Player::Action::Connecting:
        setStatus(0, u' ' + text(u"Main/Status/Connecting"));
        setStatus(1, value);
        post(UM_REFRESH, RefreshAll);
        break;
    case Player::Action::RetrievingPlaylist:
        playlistUrl_ = value;
        setStatus(0, u' ' + text(u"Main/Status/Downloading"));
        setStatus(1, value);
        button(Command::Play)->setEnabled(false);
        button(Command::Stop)->setEnabled(true);
        button(Command::Mute)->setEnabled(true);
        break;
    case Player::Action::Message:
        lastMessage_ = value;
        setStatus(0, u' ' + text(u"Main/Status/Idling"));
        setStatus(1, {});
        break;
    case Player::Action::AllFailed:
        post(UM_REFRESH, RefreshAll);
        if (!popupsDisabled())
            dialogs_.message(this, DesktopDialogs::Icon::Warning, text(u"Main/Message/ConnectionFailure"),
                             lastMessage_ + QStringLiteral("\r\n\r\n") + value);
        break;
    default: break;
    }
}

void MainWindow::onRecorder(int event) {
    post(UM_REFRESH, RefreshAll);
    if (event == RecorderObserver::Failed && !popupsDisabled())
        dialogs_.message(this, DesktopDialogs::Icon::Error, text(u"Main/Message/RavluneError"),
                         toQt(core_.recorderManager().lastFailure().report()));
}

void MainWindow::onState(int state) {
    QPushButton* play = button(Command::Play);
    QPushButton* stop = button(Command::Stop);
    switch (state) {
    case Player::Stopped:
        play->setEnabled(true);
        stop->setEnabled(false);
        break;
    case Player::Connecting:
    case Player::Buffering:
    case Player::Playing:
        play->setEnabled(false);
        stop->setEnabled(true);
        break;
    case Player::Aborting:
        setStatus(0, u' ' + text(u"Main/Status/Aborting"));
        play->setEnabled(false);
        stop->setEnabled(false);
        break;
    default: break;
    }
    if (state != Player::Downloading) button(Command::Mute)->setEnabled(true);
    if (state != Player::Downloading && state != Player::Aborting) meterTimerSetup();

    switch (state) {
    case Player::Stopped:
        setStatus(0, u' ' + text(u"Main/Status/Idling"));
        setStatus(1, {});
        post(UM_REFRESH, RefreshAll);
        break;
    case Player::Buffering:
        statusUpdate();
        setStatus(0, u' ' + text(u"Main/Status/Buffering"));
        break;
    case Player::Playing:
        if (lastState_ == Player::Buffering) {
            statusUpdate();
            setStatus(0, u' ' + text(u"Main/Status/Playing"));
            break;
        }
        // The first Playing after a connect.
        setStatus(0, u' ' + text(u"Main/Status/Playing"));
        if (playlistUrl_.isEmpty()) playlistUrl_ = toQt(meta_.source());
        if (core_.recorderManager().isRecording() && !core_.recorderManager().canRecord()) {
            core_.recorderManager().setRecording(false);
            if (!popupsDisabled())
                dialogs_.message(nullptr, DesktopDialogs::Icon::Information, text(u"Main/Message/RavluneWarning"),
                                 text(u"Main/Message/RecordingFailure"));
        }
        post(UM_TITLE_CHANGED);
        post(UM_REFRESH, RefreshAll);
        break;
    default: break;
    }
    // A re-buffering during playback keeps the path short; a connect's buffering does not count.
    if (!(state == Player::Buffering && lastState_ == Player::Connecting)) lastState_ = state;
}

void MainWindow::statusUpdate() {
    switch (core_.player().getState()) {
    case Player::Stopped: setStatus(0, u' ' + text(u"Main/Status/Idling")); break;
    case Player::Buffering: setStatus(0, u' ' + text(u"Main/Status/Buffering")); break;
    case Player::Playing: {
        RecorderManager& recorder = core_.recorderManager();
        const bool recording = recorder.isRecording() && recorder.canRecord();
        setStatus(0, u' ' + text(recording ? u"Main/Status/Recording" : u"Main/Status/Playing"));
        setStatus(2, QStringLiteral(" %1 (%2)").arg(trackTime(), secondValue()));
        break;
    }
    default: break;
    }
}

void MainWindow::meterTimerSetup() {
    if (core_.player().getState() == Player::Stopped || visibility_ != Visible) {
        meterActive_ = false;
        peakTimer_.stop();
        statusTimer_.stop();
        meter_->update();
        return;
    }
    if (!statusTimer_.isActive()) statusTimer_.start();
    if (settings_.getBool(u"PeakMeter/Enabled")) {
        meter_->resetLevels();
        meterActive_ = true;
        if (!peakTimer_.isActive()) peakTimer_.start();
    } else {
        meterActive_ = false;
        peakTimer_.stop();
        meter_->update();
    }
}

bool MainWindow::readLevels(double& left, double& right) {
    if (!meterActive_ || core_.player().getState() != Player::Playing) return false;
    const uint32_t level = core_.player().getLevel();
    left = (level & 0xffff) / 32768.0;
    right = (level >> 16) / 32768.0;
    if (meterFollowsVolume_) {
        const double volume = core_.player().getVolume();
        left *= volume;
        right *= volume;
    }
    return true;
}

void MainWindow::volumeMoved(int position) {
    const double volume = (20 - position) / 20.0;
    core_.player().setVolume(volume);
    settings_.setInt(u"Session/Volume", static_cast<int32_t>(volume * 100));
    refresh(RefreshButtons);
}

} // namespace UI
