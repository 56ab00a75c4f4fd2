// What the main window shows while the real player connects, plays and stops a local ICY stream.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>

#include "DesktopFixture.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderManager.h"
#include "support/IcecastServer.h"
#include "ui/LinkLabel.h"

using namespace desktoptest;
using UI::Command::Play;
using UI::Command::Stop;

namespace {

class StatusDisplay : public DesktopTest {};

TEST_F(StatusDisplay, StoppedWindowShowsIdleTexts) {
    makeWindow();
    EXPECT_EQ(window->statusText(0), " Idling..");
    EXPECT_EQ(window->titleLine()->text(), "Not Playing");
    EXPECT_EQ(window->stationLine()->text(), "Ravlune Radio v0.4.4");
    EXPECT_EQ(window->windowTitle(), "Ravlune Radio v0.4.4");
    EXPECT_EQ(window->typeLine()->text(), "Unknown Stream Type");
    EXPECT_EQ(window->linkLine()->text(), "https://ravlune-radio.org/");
    EXPECT_TRUE(window->button(Play)->isEnabled());
    EXPECT_FALSE(window->button(Stop)->isEnabled());
    EXPECT_EQ(window->button(Play)->text(), "&Play");
    EXPECT_EQ(window->button(UI::Command::Record)->text(), "&Rec");
    EXPECT_EQ(window->button(UI::Command::Mute)->text(), "&Mute");
    EXPECT_FALSE(window->statusTickRunning());
    EXPECT_FALSE(window->peakTickRunning());
    EXPECT_EQ(window->width(), 380);
    EXPECT_GE(window->height(), 218);
}

TEST_F(StatusDisplay, PlayingStreamShowsStationTitleTypeAndTicks) {
    makeWindow();
    window->playText(QString::fromStdString(server.url("/live")));
    // The connect shows the address in the status bar's middle part.
    ASSERT_TRUE(pumpUntil([this] { return window->statusText(0) == " Connecting.." || core.player().getState() == Player::Playing; }));
    ASSERT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Playing; }));
    EXPECT_EQ(window->statusText(1).toStdString(), server.url("/live"));
    ASSERT_TRUE(pumpUntil([this] { return window->titleLine()->text() == "First & Song"; }));
    // "&" shows as itself in labels and in the window title alike.
    EXPECT_EQ(window->stationLine()->text(), "Rock & Roll FM");
    EXPECT_EQ(window->windowTitle(), "First & Song");
    ASSERT_TRUE(pumpUntil([this] { return window->typeLine()->text() == "128 kbps, Streaming MP3 Audio"; }));
    EXPECT_FALSE(window->button(Play)->isEnabled());
    EXPECT_TRUE(window->button(Stop)->isEnabled());
    EXPECT_TRUE(window->statusTickRunning());
    EXPECT_TRUE(window->peakTickRunning());
    EXPECT_TRUE(window->meterActive());
    // A live stream has no length: the second value is the time since the play start.
    const QRegularExpression tick(QStringLiteral("^ \\d\\d:\\d\\d \\(\\d\\d:\\d\\d\\)$"));
    ASSERT_TRUE(pumpUntil([&] { return tick.match(window->statusText(2)).hasMatch(); }));
    EXPECT_EQ(window->statusText(0), " Playing..");
    EXPECT_EQ(window->currentPlaylistUrl().toStdString(), server.url("/live"));

    window->onCommand(Stop);
    ASSERT_TRUE(pumpUntil([this] { return window->titleLine()->text() == "Not Playing"; }));
    EXPECT_EQ(window->statusText(0), " Idling..");
    EXPECT_EQ(window->statusText(1), "");
    EXPECT_EQ(window->windowTitle(), "Ravlune Radio v0.4.4");
    EXPECT_TRUE(window->button(Play)->isEnabled());
    EXPECT_FALSE(window->button(Stop)->isEnabled());
    EXPECT_FALSE(window->statusTickRunning());
    EXPECT_FALSE(window->peakTickRunning());
}

TEST_F(StatusDisplay, StreamOfKnownLengthShowsItsPercentage) {
    makeWindow();
    playStream("/finite");
    const QRegularExpression tick(QStringLiteral("^ \\d\\d:\\d\\d \\(\\d+%\\)$"));
    EXPECT_TRUE(pumpUntil([&] { return tick.match(window->statusText(2)).hasMatch(); })) << window->statusText(2).toStdString();
}

TEST_F(StatusDisplay, RecordingShowsInStatusAndButton) {
    makeWindow();
    playStream();
    window->onCommand(UI::Command::Record);
    ASSERT_TRUE(pumpUntil([this] { return window->statusText(0) == " Recording.."; }));
    ASSERT_TRUE(pumpUntil([this] { return window->button(UI::Command::Record)->text() == "&REC"; }));
    window->onCommand(UI::Command::Record);
    EXPECT_FALSE(core.recorderManager().isRecording());
    EXPECT_EQ(window->button(UI::Command::Record)->text(), "&Rec");
}

TEST_F(StatusDisplay, MeterAndStatusTicksStopWhileHidden) {
    makeWindow();
    playStream();
    ASSERT_TRUE(window->peakTickRunning());
    window->hideToTray();
    EXPECT_EQ(window->visibility(), UI::MainWindow::HiddenToTray);
    EXPECT_FALSE(window->peakTickRunning());
    EXPECT_FALSE(window->statusTickRunning());
    window->showWindow();
    EXPECT_TRUE(window->peakTickRunning());
    EXPECT_TRUE(window->statusTickRunning());
}

TEST_F(StatusDisplay, DisabledMeterLeavesOnlyTheStatusTick) {
    settings.setBool(u"PeakMeter/Enabled", false);
    makeWindow();
    playStream();
    EXPECT_TRUE(window->statusTickRunning());
    EXPECT_FALSE(window->peakTickRunning());
    EXPECT_FALSE(window->meterActive());
}

TEST_F(StatusDisplay, FailedConnectShowsTheMessageThenTheFailure) {
    makeWindow();
    window->playText(QString::fromStdString("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/"));
    ASSERT_TRUE(pumpUntil([this] { return !dialogs.boxes.empty(); }, 60000));
    const auto& box = dialogs.boxes.front();
    EXPECT_EQ(box.caption, "Connection failure");
    EXPECT_EQ(box.icon, UI::DesktopDialogs::Icon::Warning);
    ASSERT_FALSE(window->lastPlayerMessage().isEmpty());
    EXPECT_EQ(box.text.toStdString(), (window->lastPlayerMessage() + "\r\n\r\nAll sources failed, giving up!").toStdString());
    EXPECT_EQ(window->statusText(0), " Idling..");
}

TEST_F(StatusDisplay, DisabledPopupsKeepTheFailureInTheStatusBarOnly) {
    settings.setBool(u"General/DisablePopups", true);
    makeWindow();
    bridge->onAction({Player::Action::Message, u"Can't open the file"});
    bridge->onAction({Player::Action::AllFailed, u"Complete failure, giving up.."});
    settle();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(window->lastPlayerMessage(), "Can't open the file");
    EXPECT_EQ(window->statusText(0), " Idling..");
}

// The recording check of the first Playing after a connect runs once: a re-buffering later does
// not switch recording off again.
TEST_F(StatusDisplay, FirstPlayingAfterConnectChecksRecordingOnce) {
    makeWindow();
    // Nothing plays, so the recorder has no writer and cannot record.
    core.recorderManager().setRecording(true);
    for (Player::State s : {Player::Connecting, Player::Buffering, Player::Playing}) bridge->onStateChanged(s);
    settle();
    EXPECT_FALSE(core.recorderManager().isRecording());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_FALSE(dialogs.boxes[0].owned);
    EXPECT_EQ(dialogs.boxes[0].caption, "Ravlune Radio: Warning");
    EXPECT_EQ(dialogs.boxes[0].text, "Unfortunately there was an error trying to record, recording is disabled.");

    core.recorderManager().setRecording(true);
    for (Player::State s : {Player::Buffering, Player::Playing}) bridge->onStateChanged(s);
    settle();
    EXPECT_TRUE(core.recorderManager().isRecording());
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(window->statusText(0), " Playing..");
    core.recorderManager().setRecording(false);
}

TEST_F(StatusDisplay, AbortingAndActionsSetStatusAndButtons) {
    makeWindow();
    bridge->onAction({Player::Action::RetrievingPlaylist, u"http://list.example/a.pls"});
    settle();
    EXPECT_EQ(window->statusText(0), " Downloading..");
    EXPECT_EQ(window->statusText(1), "http://list.example/a.pls");
    EXPECT_EQ(window->currentPlaylistUrl(), "http://list.example/a.pls");
    EXPECT_FALSE(window->button(Play)->isEnabled());
    EXPECT_TRUE(window->button(Stop)->isEnabled());
    bridge->onStateChanged(Player::Aborting);
    settle();
    EXPECT_EQ(window->statusText(0), " Aborting..");
    EXPECT_FALSE(window->button(Play)->isEnabled());
    EXPECT_FALSE(window->button(Stop)->isEnabled());
    bridge->onAction({Player::Action::Stopping, {}});
    bridge->onStateChanged(Player::Stopped);
    settle();
    EXPECT_TRUE(window->button(Play)->isEnabled());
    EXPECT_EQ(window->statusText(0), " Idling..");
}

TEST_F(StatusDisplay, LinkLineOpensDirectoryPageOrWebSite) {
    makeWindow();
    meta.newStation(u"http://127.0.0.1:1/x", u"Listed", u"http://listed.example/");
    meta.setStationId(u"96062a7b-0601-11e8-ae97-52543be04c81");
    window->refresh(UI::RefreshTitles);
    EXPECT_EQ(window->linkLine()->text(), "http://listed.example/");
    EXPECT_EQ(window->linkLine()->address(), "https://www.radio-browser.info/history/96062a7b-0601-11e8-ae97-52543be04c81");
    EXPECT_EQ(window->linkLine()->colour(), QColor(200, 50, 0));

    // An id that is not the directory's (a preset file may hold any text) opens the web site.
    meta.newStation(u"http://127.0.0.1:1/z", u"Odd", u"http://odd.example/");
    meta.setStationId(u"../../x?y");
    window->refresh(UI::RefreshTitles);
    EXPECT_EQ(window->linkLine()->address(), "http://odd.example/");

    meta.newStation(u"http://127.0.0.1:1/y", u"Own", u"http://own.example/");
    window->refresh(UI::RefreshTitles); // station id "0"
    EXPECT_EQ(window->linkLine()->address(), "http://own.example/");
    EXPECT_EQ(window->linkLine()->colour(), QColor(0, 50, 240));
}

TEST_F(StatusDisplay, VolumeSliderFollowsAndStoresTheVolume) {
    for (const auto& [stored, position] : {std::pair{100, 0}, {50, 10}, {0, 20}, {25, 15}}) {
        settings.setInt(u"Session/Volume", stored);
        makeWindow();
        EXPECT_EQ(window->volumeSlider()->value(), position) << stored;
    }
    window->volumeSlider()->setValue(5);
    EXPECT_DOUBLE_EQ(core.player().getVolume(), 0.75);
    EXPECT_EQ(settings.getInt(u"Session/Volume"), 75);
    window->volumeSlider()->setValue(20);
    EXPECT_EQ(settings.getInt(u"Session/Volume"), 0);
    window->volumeSlider()->setValue(0);
    EXPECT_EQ(settings.getInt(u"Session/Volume"), 100);
}

} // namespace
