// Each command number's effect, driven through the dispatcher as buttons and menus do.
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "DesktopFixture.h"
#include "meta/History.h"
#include "player/ControlInterface.h"
#include "player/DSPManager.h"
#include "player/SourceList.h"
#include "recorder/RecorderManager.h"
#include "stations/StationList.h"
#include "ui/CommandLine.h"

using namespace desktoptest;
namespace Command = UI::Command;

namespace {

class Commands : public DesktopTest {};

TEST_F(Commands, PlayWithoutSourcesExplainsOrStaysQuiet) {
    makeWindow();
    window->onCommand(Command::Play);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Ravlune Radio: Error");
    EXPECT_EQ(dialogs.boxes[0].text,
              "No sources available.\r\nPlease select a radio station from Presets or Favorites to play.");
    settings.setBool(u"General/DisablePopups", true);
    window->onCommand(Command::Play);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(core.player().getState(), Player::Stopped);
}

TEST_F(Commands, PresetFavoriteAndHistoryEntriesPlay) {
    makeWindow();
    window->onCommand(Command::PresetBase + 122); // Jazz & Blues: after 120 rocks and the "-" entry
    EXPECT_EQ(meta.stationTitle(), fennet::EString(u"Jazz & Blues"));
    EXPECT_EQ(meta.stationId(), fennet::EString(u"77"));
    // Both of its sources are the player's now (nothing answers there, so it may have moved on).
    EXPECT_TRUE(core.sources().currentUrl().startsWith(u"http://127.0.0.1:1/jazz"));
    stopAndWait();

    window->onCommand(Command::FavoriteBase + 1);
    EXPECT_EQ(meta.stationTitle(), fennet::EString(u"My & Station"));
    EXPECT_EQ(core.sources().currentUrl(), fennet::EString(u"http://127.0.0.1:1/mine"));
    stopAndWait();

    MetaManager played;
    played.newStation(u"http://127.0.0.1:1/old", u"Old FM", u"http://old.example/");
    played.setStationId(u"42");
    played.markPlaying();
    core.sources().setSingle(u"http://127.0.0.1:1/old"); // what the history files the station under
    core.history().stationPlayed(played);
    window->onCommand(Command::HistoryBase);
    EXPECT_EQ(meta.stationTitle(), fennet::EString(u"Old FM"));
    EXPECT_EQ(meta.stationId(), fennet::EString(u"42"));
    EXPECT_EQ(core.sources().currentUrl(), fennet::EString(u"http://127.0.0.1:1/old"));
    stopAndWait();
}

TEST_F(Commands, MissingEntriesAndStationsWithoutSourcesPlayNothing) {
    makeWindow();
    window->onCommand(Command::HistoryBase + 3000);
    window->onCommand(Command::FavoriteBase + 999);
    window->onCommand(Command::PresetBase + 9999);
    EXPECT_EQ(core.player().getState(), Player::Stopped);
    EXPECT_TRUE(core.sources().isEmpty());
    // The preset without sources becomes the last category but does not play.
    window->onCommand(Command::PresetBase + 123);
    EXPECT_TRUE(core.sources().isEmpty());
    window->refresh(UI::RefreshMenus);
    EXPECT_EQ(topMenu(window->menuBar(), 3)->actions().back()->text(), "Silent");
}

TEST_F(Commands, AddToFavoritesKeepsOnlyAcceptedEntries) {
    makeWindow();
    meta.newStation(u"http://127.0.0.1:1/new", u"New Station", u"http://new.example/");
    const size_t before = core.favorites().root().children.size();
    dialogs.favoriteAnswer = 2;
    window->onCommand(Command::AddFavorite);
    EXPECT_EQ(dialogs.edited, fennet::EString(u"New Station"));
    EXPECT_EQ(core.favorites().root().children.size(), before);

    dialogs.favoriteAnswer = 1;
    window->onCommand(Command::AddFavorite);
    ASSERT_EQ(core.favorites().root().children.size(), before + 1);
    const StationNode& added = *core.favorites().root().children.back();
    EXPECT_EQ(added.title, fennet::EString(u"Edited"));
    EXPECT_EQ(added.sources, std::vector<fennet::EString>({u"http://127.0.0.1:1/new"}));
    EXPECT_NE(findCommand(window->menuBar(), Command::FavoriteBase + added.number), nullptr);
    // Saved: a reload keeps it.
    window->onCommand(Command::ReloadFavorites);
    EXPECT_EQ(core.favorites().root().children.size(), before + 1);
}

TEST_F(Commands, MessengerStringAndCopyCommands) {
    makeWindow();
    meta.newStation(u"http://127.0.0.1:1/src", u"Rock & Roll FM", u"http://rock.example/");
    meta.setTrackTitle(u"Song");
    settings.setString(u"General/IRCString", u"%title% - %track% (%tracktime%)");
    EXPECT_EQ(window->messengerString(), "Rock & Roll FM - Song (00:00)");
    settings.setString(u"General/IRCString", u"%version% %source% %url% %title%%title%");
    EXPECT_EQ(window->messengerString(),
              "Ravlune Radio v0.4.4 http://127.0.0.1:1/src http://rock.example/ Rock & Roll FMRock & Roll FM");
    // A value that looks like a field is not replaced again.
    meta.setTrackTitle(u"%track%");
    settings.setString(u"General/IRCString", u"%track%!");
    EXPECT_EQ(window->messengerString(), "%track%!");

    QClipboard* clipboard = QGuiApplication::clipboard();
    window->onCommand(Command::CopyMessenger);
    EXPECT_EQ(clipboard->text(), "%track%!");
    window->onCommand(Command::CopyStationTitle);
    EXPECT_EQ(clipboard->text(), "Rock & Roll FM");
    window->onCommand(Command::CopyStationUrl);
    EXPECT_EQ(clipboard->text(), "http://rock.example/");
    window->onCommand(Command::CopyTrackTitle);
    EXPECT_EQ(clipboard->text(), "%track%");
    core.sources().setList({u"http://127.0.0.1:1/a", u"http://127.0.0.1:1/b"});
    window->onCommand(Command::CopySourceUrl);
    EXPECT_EQ(clipboard->text(), "http://127.0.0.1:1/a");
    bridge->onAction({Player::Action::RetrievingPlaylist, u"http://127.0.0.1:1/list.pls"});
    settle();
    window->onCommand(Command::CopyPlaylistUrl);
    EXPECT_EQ(clipboard->text(), "http://127.0.0.1:1/list.pls");
}

TEST_F(Commands, PlayFromClipboardTrimsTheText) {
    makeWindow();
    QGuiApplication::clipboard()->setText(QString::fromStdString(" \t" + server.url("/live") + "\r\n"));
    window->onCommand(Command::PlayClipboard);
    EXPECT_EQ(core.sources().currentUrl().toUtf8(), server.url("/live"));
    ASSERT_TRUE(pumpUntil([this] { return core.player().getState() == Player::Playing; }));
}

TEST_F(Commands, EffectsSingleTrackAndAlwaysOnTop) {
    makeWindow();
    DSPManager& dsp = core.dspManager();
    const bool compressor = dsp.compressor();
    window->onCommand(Command::Compressor);
    EXPECT_EQ(dsp.compressor(), !compressor);
    EXPECT_EQ(findCommand(window->menuBar(), Command::Compressor)->isChecked(), !compressor);
    window->onCommand(Command::Compressor);
    const bool swap = dsp.swapChannels();
    window->onCommand(Command::ReverseStereo);
    EXPECT_EQ(dsp.swapChannels(), !swap);
    window->onCommand(Command::ReverseStereo);
    for (const auto& [command, value] : {std::pair{Command::Separation25, 0.25}, {Command::Separation50, 0.5},
                                         {Command::Separation75, 0.75}, {Command::Separation0, 0.0},
                                         {Command::Separation100, 1.0}}) {
        window->onCommand(command);
        EXPECT_DOUBLE_EQ(dsp.separation(), value);
        EXPECT_TRUE(findCommand(window->menuBar(), command)->isChecked());
    }
    window->onCommand(Command::SingleTrack);
    EXPECT_EQ(core.recorderManager().singleTrackMode(), 1);
    window->onCommand(Command::SingleTrack);
    EXPECT_EQ(core.recorderManager().singleTrackMode(), 0);
    core.recorderManager().setSingleTrackMode(5);
    window->onCommand(Command::SingleTrack);
    EXPECT_EQ(core.recorderManager().singleTrackMode(), 5);

    window->onCommand(Command::AlwaysOnTop);
    EXPECT_TRUE(settings.getBool(u"General/AlwaysOnTop"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(findCommand(window->menuBar(), Command::AlwaysOnTop)->isChecked());
    window->onCommand(Command::AlwaysOnTop);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(Commands, LanguageSwitchRenewsEveryText) {
    makeWindow();
    window->onCommand(Command::LanguageBase + 1); // Test
    settle();
    EXPECT_EQ(window->button(Command::Play)->text(), "&Spielen");
    EXPECT_EQ(window->statusText(0), " Leerlauf..");
    EXPECT_EQ(window->titleLine()->text(), "Spielt nicht");
    EXPECT_EQ(window->findChildren<QGroupBox*>().front()->title(), "Auskunft");
    EXPECT_EQ(window->menuBar()->actions()[0]->text(), "&Datei");
    EXPECT_TRUE(findCommand(window->menuBar(), Command::LanguageBase + 1)->isChecked());
    EXPECT_TRUE(settings.getString(u"General/LanguageFile").endsWith(u"lang.test.xml"));
    // Untranslated keys keep their English text.
    EXPECT_EQ(window->button(Command::Stop)->text(), "&Stop");

    window->onCommand(Command::LanguageBase);
    settle();
    EXPECT_EQ(window->button(Command::Play)->text(), "&Play");
}

TEST_F(Commands, LaunchesEditorBrowserAndFolderWithoutShell) {
    settings.setString(u"General/Editor", u"my-editor --new");
    makeWindow();
    window->onCommand(Command::EditConfig);
    window->onCommand(Command::EditFavorites);
    ASSERT_EQ(launcher.commands.size(), 2u);
    EXPECT_EQ(launcher.commands[0].toStdString(), "my-editor --new \"" + programFolder() + "ravlune.xml\"");
    EXPECT_EQ(launcher.commands[1].toStdString(), "my-editor --new \"" + programFolder() + "favorites.xml\"");
    window->onCommand(Command::Directory);
    window->onCommand(Command::OpenRecordingFolder);
    ASSERT_EQ(launcher.opened.size(), 2u);
    EXPECT_EQ(launcher.opened[0], "https://www.radio-browser.info/"); // Directory/WebPage
    EXPECT_EQ(launcher.opened[1].toStdString().rfind(programFolder() + "recordings", 0), 0u);
}

TEST_F(Commands, OpenUrlPlaysWhatWasConfirmed) {
    makeWindow();
    dialogs.urlAnswer.reset();
    window->onCommand(Command::OpenUrl);
    EXPECT_TRUE(core.sources().isEmpty());
    dialogs.urlAnswer = QString::fromStdString(server.url("/live"));
    window->onCommand(Command::OpenUrl);
    EXPECT_EQ(core.sources().currentUrl().toUtf8(), server.url("/live"));
    window->onCommand(Command::About);
    EXPECT_EQ(dialogs.aboutShown, 1);
}

TEST_F(Commands, ExitWhileRecordingAskedAndNoKeepsRunning) {
    makeWindow();
    int exits = 0;
    QObject::connect(window.get(), &UI::MainWindow::exitRequested, [&] { ++exits; });
    window->onCommand(Command::Exit);
    EXPECT_EQ(exits, 1); // stopped: no question
    EXPECT_TRUE(dialogs.questions.empty());

    playStream();
    window->onCommand(Command::Record);
    dialogs.answerYes = false;
    window->onCommand(Command::Close); // TrayOnClose false: close exits
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].caption, "Warning");
    EXPECT_EQ(dialogs.questions[0].text, "Warning, you are currently recording, exit anyway?");
    EXPECT_EQ(exits, 1);
    dialogs.answerYes = true;
    window->onCommand(Command::Exit);
    EXPECT_EQ(exits, 2);
    window->onCommand(Command::Record);
}

TEST_F(Commands, CloseHidesToTrayWhenAsked) {
    settings.setBool(u"General/TrayOnClose", true);
    makeWindow();
    int exits = 0;
    QObject::connect(window.get(), &UI::MainWindow::exitRequested, [&] { ++exits; });
    window->close();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(window->visibility(), UI::MainWindow::HiddenToTray);
    EXPECT_FALSE(window->isVisible());
    window->onCommand(Command::ToggleShown);
    EXPECT_EQ(window->visibility(), UI::MainWindow::Visible);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Commands, MuteTogglesAndRenamesTheButton) {
    makeWindow();
    window->onCommand(Command::Mute);
    EXPECT_TRUE(core.player().isMuted());
    EXPECT_EQ(window->button(Command::Mute)->text(), "Un&mute");
    window->onCommand(Command::Mute);
    EXPECT_FALSE(core.player().isMuted());
    EXPECT_EQ(window->button(Command::Mute)->text(), "&Mute");
}

TEST_F(Commands, PreviousAndNextFollowTheSourceList) {
    makeWindow();
    core.sources().setList({u"http://127.0.0.1:1/a", u"http://127.0.0.1:1/b"});
    window->refresh(UI::RefreshButtons);
    EXPECT_FALSE(window->button(Command::Previous)->isEnabled());
    EXPECT_TRUE(window->button(Command::Next)->isEnabled());
    bridge->onAction({Player::Action::Message, u"Can't open the file"});
    settle();
    std::vector<QString> connects;
    QObject::connect(bridge.get(), &CoreBridge::actionArrived, [&](int action, const QString& url) {
        if (action == Player::Action::Connecting) connects.push_back(url);
    });
    window->onCommand(Command::Next);
    EXPECT_TRUE(window->lastPlayerMessage().isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !connects.empty(); }));
    EXPECT_EQ(connects.front(), "http://127.0.0.1:1/b");
    stopAndWait();
    core.sources().setList({u"http://127.0.0.1:1/a", u"http://127.0.0.1:1/b"});
    core.sources().next();
    window->refresh(UI::RefreshButtons);
    EXPECT_TRUE(window->button(Command::Previous)->isEnabled());
    EXPECT_FALSE(window->button(Command::Next)->isEnabled());
}

// Commands whose work belongs to parts built elsewhere reach them through the window's signals.
TEST_F(Commands, SeamCommandsEmitTheirSignals) {
    makeWindow();
    std::vector<std::string> seen;
    QObject::connect(window.get(), &UI::MainWindow::presetUpdateRequested,
                     [&](bool automatic) { seen.push_back(automatic ? "update auto" : "update"); });
    QObject::connect(window.get(), &UI::MainWindow::preferencesRequested, [&] { seen.push_back("preferences"); });
    QObject::connect(window.get(), &UI::MainWindow::logWindowToggleRequested, [&] { seen.push_back("log"); });
    QObject::connect(window.get(), &UI::MainWindow::trayIconRestoreRequested, [&] { seen.push_back("tray"); });
    for (int command : {Command::UpdatePresets, Command::Preferences, Command::LogWindow, Command::RestoreTrayIcon})
        window->onCommand(command);
    EXPECT_EQ(seen, std::vector<std::string>({"update", "preferences", "log", "tray"}));
    window->onCommand(4242); // unknown numbers do nothing
    window->onCommand(5300);
}

TEST_F(Commands, ReloadConfigRereadsTheFile) {
    makeWindow();
    core.saveSettings();
    settings.setBool(u"General/AlwaysOnTop", true); // not in the file
    window->onCommand(Command::ReloadConfig);
    settle();
    EXPECT_FALSE(settings.getBool(u"General/AlwaysOnTop"));
    EXPECT_FALSE(findCommand(window->menuBar(), Command::AlwaysOnTop)->isChecked());
}

TEST(CommandLine, KeepsEmptyAndLongTokensDropsOneCharacterOnes) {
    const char* oneUrl[] = {"/usr/bin/ravlune", "x", "http://a.example/"};
    EXPECT_EQ(UI::commandLineSources(3, oneUrl), std::vector<fennet::EString>({u"http://a.example/"}));
    const char* quotes[] = {"/usr/bin/ravlune", ""};
    EXPECT_EQ(UI::commandLineSources(2, quotes), std::vector<fennet::EString>({u""}));
    const char* none[] = {"/usr/bin/ravlune"};
    EXPECT_TRUE(UI::commandLineSources(1, none).empty());
    const char* two[] = {"ravlune", "ab", "http://b.example/x.pls"};
    EXPECT_EQ(UI::commandLineSources(3, two), std::vector<fennet::EString>({u"ab", u"http://b.example/x.pls"}));
}

} // namespace
