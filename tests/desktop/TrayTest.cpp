// The tray icon: its texts, its menu per state, the icon it shows and when it is shown.
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include "DesktopFixture.h"
#include "bridge/QtText.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderManager.h"
#include "support/TempFolder.h"
#include "ui/Companions.h"
#include "ui/TrayIcon.h"
#include "ui/TrayTexts.h"

namespace desktoptest {
namespace {

using UI::TrayTexts;
using UI::trayTexts;

const QString kProgram = QStringLiteral("Ravlune Radio v0.4.4");

TEST(TrayTexts, FollowTheStateAndTheTitles) {
    struct Row {
        Player::State state;
        QString track, station;
        TrayTexts expected;
    };
    const Row rows[] = {
        {Player::Playing, "Song", "Rock FM", {"Song", "Rock FM", "Song"}},
        {Player::Buffering, "Song", "", {"Song", kProgram, "Song"}},
        {Player::Playing, "", "Rock FM", {"Rock FM", kProgram, "Rock FM"}},
        {Player::Playing, "", "", {kProgram, "", ""}},
        {Player::Stopped, "Song", "Rock FM", {kProgram, "", ""}},
        {Player::Connecting, "Song", "Rock FM", {kProgram, "", ""}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(trayTexts(row.state, row.track, row.station), row.expected)
            << row.state << " " << row.track.toStdString() << " " << row.station.toStdString();
}

TEST(TrayTexts, LongTitlesAreCutToTheTraysLengths) {
    const QString hundred(100, u't');
    const TrayTexts texts = trayTexts(Player::Playing, hundred, QString(80, u's'));
    EXPECT_EQ(texts.tooltip, hundred.left(63));
    EXPECT_EQ(texts.balloonTitle, QString(63, u's'));
    EXPECT_EQ(texts.balloonText, hundred);
    EXPECT_EQ(trayTexts(Player::Playing, QString(300, u'x'), {}).balloonText.size(), 255);

    // A character outside the basic plane straddling the cut is left out whole.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // two UTF-16 units
    const QString title = QString(62, u'a') + clef + "tail";
    EXPECT_EQ(trayTexts(Player::Playing, title, {}).tooltip, QString(62, u'a'));
    EXPECT_EQ(UI::cutText(QString(61, u'a') + clef + "tail", 63), QString(61, u'a') + clef);
}

class Tray : public DesktopTest {
protected:
    Tray() { makeWindow(); }
    ~Tray() override { companions.reset(); }
    UI::TrayIcon& tray() {
        if (!companions) {
            companions = std::make_unique<UI::Companions>(core, meta, *bridge);
            companions->attach(*window);
        }
        return companions->tray();
    }
    QStringList menuTexts() {
        tray().rebuildMenu();
        QStringList result;
        for (QAction* a : tray().menu().actions()) result << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return result;
    }
    void choose(int command) {
        tray().rebuildMenu();
        QAction* action = findCommand(&tray().menu(), command);
        ASSERT_NE(action, nullptr) << command;
        emit tray().menu().triggered(action);
        settle();
    }
    std::unique_ptr<UI::Companions> companions;
};

TEST_F(Tray, MenuMirrorsTheWindowAndFollowsTheState) {
    const QStringList stopped = {"Hide &Window", "&Recover Window", "---", "&File", "&Settings", "F&avorites",
                                 "&Presets", "&Recording", "&Clipboard", "&Help", "---", "&Play", "&Mute",
                                 "Begin &Recording", "---", "E&xit"};
    EXPECT_EQ(menuTexts(), stopped);
    QAction* first = tray().menu().actions().front();
    EXPECT_EQ(tray().menu().defaultAction(), first);
    EXPECT_EQ(first->data().toInt(), UI::Command::ToggleShown);
    // The sub-menus are the window's own: the same commands as in the menu bar.
    for (int command : {UI::Command::OpenUrl, UI::Command::Preferences, UI::Command::AddFavorite, UI::Command::Directory,
                        UI::Command::OpenRecordingFolder, UI::Command::CopyTrackTitle, UI::Command::About})
        EXPECT_NE(findCommand(&tray().menu(), command), nullptr) << command;

    playStream();
    core.player().mute();
    core.recorderManager().setRecording(true);
    window->hideToTray();
    QStringList playing = stopped;
    playing[0] = "Show &Window";
    playing[11] = "&Stop";
    playing[12] = "Un&mute";
    playing[13] = "Stop &Recording";
    EXPECT_EQ(menuTexts(), playing);
    core.player().unmute();
    core.recorderManager().setRecording(false);

    // The default item toggles the window; Stop stops.
    choose(UI::Command::ToggleShown);
    EXPECT_EQ(window->visibility(), UI::MainWindow::Visible);
    choose(UI::Command::ToggleShown);
    EXPECT_EQ(window->visibility(), UI::MainWindow::HiddenToTray);
    choose(UI::Command::Stop);
    EXPECT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Stopped; }));
}

TEST_F(Tray, ShownWhilePersistentOrHiddenToTheTray) {
    settings.setBool(u"General/PersistentTrayIcon", false);
    EXPECT_FALSE(tray().isShown());
    window->hideToTray();
    EXPECT_TRUE(tray().isShown());
    window->showWindow();
    EXPECT_FALSE(tray().isShown());

    // Restore Tray Icon shows it until the next icon refresh.
    window->onCommand(UI::Command::RestoreTrayIcon);
    EXPECT_TRUE(tray().isShown());
    window->refresh(UI::RefreshIcon);
    EXPECT_FALSE(tray().isShown());

    settings.setBool(u"General/PersistentTrayIcon", true);
    window->refresh(UI::RefreshIcon);
    EXPECT_TRUE(tray().isShown());
    window->hideToTray();
    window->showWindow();
    EXPECT_TRUE(tray().isShown());
}

TEST_F(Tray, RecordingIconUnlessACustomIconIsSet) {
    EXPECT_FALSE(tray().showsCustomIcon());
    EXPECT_FALSE(tray().trayIcon().isNull());
    const qint64 own = tray().trayIcon().cacheKey();
    bridge->recorderChanged(RecorderObserver::FileOpened);
    settle();
    EXPECT_TRUE(tray().showsRecordingIcon());
    EXPECT_NE(tray().trayIcon().cacheKey(), own);
    bridge->recorderChanged(RecorderObserver::WriterReady);
    settle();
    EXPECT_FALSE(tray().showsRecordingIcon());

    testsupport::TempDir folder;
    const QString custom = QString::fromStdString(folder / "mine.png");
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(custom));
    settings.setString(u"General/IconPath", fromQt(custom));
    window->refresh(UI::RefreshIcon);
    EXPECT_TRUE(tray().showsCustomIcon());
    EXPECT_EQ(tray().trayIcon().pixmap(32).toImage().pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(window->windowIcon().pixmap(32).toImage().pixelColor(5, 5), QColor(Qt::green));
    bridge->recorderChanged(RecorderObserver::FileOpened);
    settle();
    EXPECT_FALSE(tray().showsRecordingIcon());
    EXPECT_EQ(tray().trayIcon().pixmap(32).toImage().pixelColor(5, 5), QColor(Qt::green));

    // A path naming no file falls back to our own icon.
    settings.setString(u"General/IconPath", fromQt(custom + ".missing"));
    window->refresh(UI::RefreshIcon);
    EXPECT_FALSE(tray().showsCustomIcon());
    EXPECT_NE(tray().trayIcon().pixmap(32).toImage().pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(Tray, TooltipAndBalloonFollowThePlayingTitle) {
    settings.setBool(u"General/PersistentTrayIcon", true);
    settings.setBool(u"General/BalloonTooltip", true);
    window->refresh(UI::RefreshIcon);
    ASSERT_TRUE(tray().isShown());
    EXPECT_EQ(tray().tooltip(), kProgram);
    playStream();
    EXPECT_TRUE(pumpUntil([this] { return tray().tooltip() == "First & Song"; })) << tray().tooltip().toStdString();
    EXPECT_EQ(tray().lastBalloonTitle(), "Rock & Roll FM");
    EXPECT_EQ(tray().lastBalloonText(), "First & Song");
    EXPECT_GE(tray().balloonsShown(), 1);
    stopAndWait();
    EXPECT_EQ(tray().tooltip(), kProgram);
    EXPECT_EQ(tray().lastBalloonText(), "");

    // Without balloons only the tooltip follows.
    settings.setBool(u"General/BalloonTooltip", false);
    const int before = tray().balloonsShown();
    playStream();
    EXPECT_TRUE(pumpUntil([this] { return tray().tooltip() == "First & Song"; }));
    EXPECT_EQ(tray().balloonsShown(), before);
}

} // namespace
} // namespace desktoptest
