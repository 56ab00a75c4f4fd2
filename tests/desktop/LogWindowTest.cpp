// The log window against the real bridge: which events become lines and in which colour, lines
// from other threads, Clear Log, Save to File, and snapping to the main window.
#include <QCoreApplication>
#include <QFile>
#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolTip>

#include <thread>

#include "DesktopFixture.h"
#include "player/ControlInterface.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "ui/Companions.h"
#include "ui/DesktopCore.h"
#include "ui/DesktopUpdates.h"
#include "ui/LogWindow.h"

namespace desktoptest {
namespace {

using UI::LogWindow;

struct Shown {
    int colour;
    QString text;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& line, std::ostream* out) { *out << line.colour << ":" << line.text.toStdString(); }

class LogWindowTest : public DesktopTest {
protected:
    LogWindowTest() {
        makeWindow();
        log = std::make_unique<LogWindow>(core, meta, *bridge);
    }
    ~LogWindowTest() override { log.reset(); }

    // Every line without its time stamp, with its colour.
    std::vector<Shown> shown() {
        settle();
        std::vector<Shown> result;
        const QStringList lines = log->lines();
        const std::vector<int> colours = log->lineColours();
        for (qsizetype i = 0; i < lines.size(); ++i)
            result.push_back({colours[static_cast<size_t>(i)], lines[i].mid(12)});
        return result;
    }
    // Each event reaches the window before the next happens, as with a real player.
    void action(int value, const char16_t* text = u"") {
        bridge->onAction({value, fennet::EString(text)});
        settle();
    }
    void state(Player::State value) {
        bridge->onStateChanged(value);
        settle();
    }
    void station(const char16_t* name) {
        meta.setStationTitle(name);
        settle();
    }
    void track(const char16_t* title) {
        meta.setTrackTitle(title);
        settle();
    }

    std::unique_ptr<LogWindow> log;
};

TEST_F(LogWindowTest, EventsBecomeColouredStampedLines) {
    action(Player::Action::RetrievingPlaylist, u"http://lists.example/a.pls");
    action(Player::Action::Connecting, u"http://one.example/");
    state(Player::Connecting);
    station(u"Rock FM");
    state(Player::Buffering);
    track(u"While Buffering"); // not logged: not playing
    state(Player::Playing);                 // the station; the track waits for the next event
    track(u"Second Song");
    station(u"Rock FM");       // the same name again: not repeated
    action(Player::Action::Message, u"Can't open 50%s of %d");
    action(Player::Action::Reconnecting);
    state(Player::Stopped);
    action(Player::Action::AllFailed, u"Complete failure, giving up..");

    const std::vector<Shown> expected = {
        {LogWindow::Neutral, "Retrieving playlist, http://lists.example/a.pls"},
        {LogWindow::Neutral, "Connecting to http://one.example/"},
        {LogWindow::Station, "Rock FM"},
        {LogWindow::Track, "Second Song"},
        {LogWindow::Alert, "Can't open 50%s of %d"},
        {LogWindow::Alert, "Connection lost.."},
        {LogWindow::Alert, "Stopped.."},
        {LogWindow::Alert, "Complete failure, giving up.."},
    };
    EXPECT_EQ(shown(), expected);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d :: ").match(log->lines().front()).hasMatch())
        << log->lines().front().toStdString();
}

TEST_F(LogWindowTest, AStationWithoutANameLogsPlayingOncePerConnect) {
    action(Player::Action::Connecting, u"http://one.example/");
    state(Player::Playing);
    track(u"Track");
    station(u""); // not a new connection any more: only the track step, same track
    action(Player::Action::Connecting, u"http://two.example/");
    track(u"Track"); // cleared by the connect: logged again once playing
    state(Player::Playing);
    station(u"Late Name"); // the station event of a new connection while playing
    const std::vector<Shown> expected = {
        {LogWindow::Neutral, "Connecting to http://one.example/"},
        {LogWindow::Neutral, "Playing"},
        {LogWindow::Track, "Track"},
        {LogWindow::Neutral, "Connecting to http://two.example/"},
        {LogWindow::Neutral, "Playing"},
        {LogWindow::Track, "Track"},
    };
    EXPECT_EQ(shown(), expected);
}

TEST_F(LogWindowTest, ARealStationIsLoggedFromConnectToStop) {
    playStream();
    ASSERT_TRUE(pumpUntil([this] { return log->lines().size() >= 2; }));
    stopAndWait();
    const std::vector<Shown> lines = shown();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], (Shown{LogWindow::Neutral, QString::fromStdString("Connecting to " + server.url("/live"))}));
    EXPECT_EQ(lines[1], (Shown{LogWindow::Station, "Rock & Roll FM"}));
    EXPECT_EQ(lines.back(), (Shown{LogWindow::Alert, "Stopped.."}));
}

TEST_F(LogWindowTest, LongFormattedMessagesAreCut) {
    log->log(u"Connecting to %s", fennet::EString(std::u16string(3000, u'x')));
    log->addLine(fennet::EString(std::u16string(5000, u'y'))); // a line given whole is kept whole
    const std::vector<Shown> lines = shown();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), 1023);
    EXPECT_EQ(lines[1].text.size(), 5000);
}

TEST_F(LogWindowTest, ALineWiderThanTheWindowShowsWholeAsItsToolTip) {
    const QString wide = QStringLiteral("Connecting to http://127.0.0.1:8000/") + QString(300, u'x');
    log->addLine(u"short");
    log->addLine(fennet::EString(wide.toStdU16String()));
    log->setPositionAndSize(100, 100, 300, 200);
    log->showWindow();
    settle();
    auto* list = log->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    auto toolTipAt = [&](int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(toolTipAt(0), QString()); // fits: no tool tip
    EXPECT_EQ(toolTipAt(1).mid(12), wide);
    log->hideWindow();
}

TEST_F(LogWindowTest, PendingLinesSurviveClearLog) {
    // Lines from another thread wait until the window thread takes them: a clear in between
    // empties only what is already in the list.
    log->addLine(u"shown before");
    settle();
    std::thread producer([this] {
        for (int i = 0; i < 300; ++i) log->addLine(fennet::EString::format(u"pending %d", i));
    });
    producer.join();
    log->onCommand(LogWindow::ClearLog);
    std::vector<Shown> lines = shown();
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front().text, "pending 0");
    EXPECT_EQ(lines.back().text, "pending 299");

    // A burst while the window thread keeps clearing: after the last clear, what remains is an
    // unbroken, ordered run ending with the burst's last line.
    std::atomic<bool> done{false};
    std::atomic<bool> clearing{true};
    std::thread burst([&] {
        for (int i = 0; i < 3000; ++i) log->addLine(fennet::EString::format(u"burst %d", i));
        done = true;
        while (clearing) std::this_thread::yield();
        log->addLine(u"burst 3000");
    });
    while (!done) {
        QCoreApplication::processEvents();
        log->onCommand(LogWindow::ClearLog);
    }
    clearing = false;
    burst.join();
    lines = shown();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "burst 3000");
    const int first = lines.front().text.mid(6).toInt();
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].text, QStringLiteral("burst %1").arg(first + static_cast<int>(i)));
}

TEST_F(LogWindowTest, SaveToFileWritesUtf8LinesWithTheirStamps) {
    log->addLine(u"Rock & Roll – Grüße ☃");
    log->addLine(u"100%s");
    settle();
    testsupport::TempDir folder;
    const std::string path = folder / "log.txt";
    testsupport::writeFile(path, "old contents that are longer than the new ones will be, by far, really");
    log->setSaveChooser([&](QWidget*) { return QString::fromStdString(path); });
    log->onCommand(LogWindow::SaveToFile);
    const QStringList lines = log->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(testsupport::readFile(path), (lines[0] + u'\n' + lines[1] + u'\n').toUtf8().toStdString());
    EXPECT_NE(testsupport::readFile(path).find("Rock & Roll \xe2\x80\x93 Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83\n"),
              std::string::npos);

    // Cancelled: nothing written.
    const std::string other = folder / "other.txt";
    log->setSaveChooser([](QWidget*) { return QString(); });
    log->onCommand(LogWindow::SaveToFile);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
    EXPECT_FALSE(log->saveToFile(QString::fromStdString(folder / "missing/folder/log.txt")));
}

TEST_F(LogWindowTest, ContextMenuHoldsTheLogCommands) {
    std::unique_ptr<QMenu> menu(log->buildContextMenu());
    QStringList texts;
    std::vector<int> commands;
    for (QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        commands.push_back(a->isSeparator() ? 0 : a->data().toInt());
    }
    EXPECT_EQ(texts, QStringList({"Always On Top", "Clear Log", "Save to File", "-", "Close Window"}));
    EXPECT_EQ(commands, (std::vector<int>{5170, 5168, 5169, 0, 1}));
    EXPECT_FALSE(menu->actions().front()->isChecked());
    log->onCommand(LogWindow::OnTop);
    EXPECT_TRUE(log->onTop());
    menu.reset(log->buildContextMenu());
    EXPECT_TRUE(menu->actions().front()->isChecked());

    log->showWindow();
    EXPECT_TRUE(log->isVisible());
    log->onCommand(LogWindow::CloseWindow);
    EXPECT_FALSE(log->isVisible());
    EXPECT_FALSE(log->isShown());
}

TEST_F(DesktopTest, TheLogSnapsToTheMainWindowAndMovesWithIt) {
    makeWindow();
    UI::Companions companions(core, meta, *bridge);
    companions.attach(*window);
    LogWindow& log = companions.log();
    window->move(100, 100);
    settle();
    log.setPositionAndSize(600, 400, 300, 150);
    log.showWindow();
    settle();
    EXPECT_EQ(log.lines().size(), 1); // the start line
    EXPECT_TRUE(log.lines().front().endsWith(" :: Ravlune Radio v0.4.4 Started"));

    // Grab the log 20 pixels in and drag its top edge to 7 pixels below the main window's bottom.
    const QRect main = window->frameGeometry();
    const QPoint grab = log.frameGeometry().topLeft() + QPoint(20, 20);
    log.beginDrag(grab);
    log.dragTo(QPoint(main.x() + 3, main.y() + main.height() + 7) + QPoint(20, 20));
    log.endDrag();
    settle();
    EXPECT_EQ(log.frameGeometry().topLeft(), QPoint(main.x(), main.y() + main.height()));
    EXPECT_TRUE(log.snapped());
    EXPECT_TRUE(pumpUntil([&] { return window->logSnapped(); }));

    // The main window drags a snapped log along.
    window->move(window->pos() + QPoint(30, 40));
    EXPECT_TRUE(pumpUntil([&] { return log.frameGeometry().topLeft() == QPoint(main.x() + 30, main.y() + main.height() + 40); }));

    // Hidden to the tray, a snapped log goes with it and comes back with it.
    window->hideToTray();
    EXPECT_FALSE(log.isVisible());
    window->showWindow();
    EXPECT_TRUE(log.isVisible());

    // Dragged away: unsnapped, and the main window moves alone.
    const QPoint at = log.frameGeometry().topLeft();
    log.beginDrag(at);
    log.dragTo(at + QPoint(200, 200));
    log.endDrag();
    EXPECT_FALSE(log.snapped());
    EXPECT_TRUE(pumpUntil([&] { return !window->logSnapped(); }));
    const QPoint away = log.pos();
    window->move(window->pos() + QPoint(10, 10));
    settle();
    EXPECT_EQ(log.pos(), away);
}

TEST_F(DesktopTest, TheLogWindowsStateIsKeptInTheSettings) {
    makeWindow();
    {
        UI::Companions companions(core, meta, *bridge);
        companions.attach(*window);
        companions.log().setPositionAndSize(210, 220, 330, 140);
        companions.log().showWindow();
        companions.log().setOnTop(true);
        settle();
        EXPECT_TRUE(findCommand(window->menuBar(), UI::Command::LogWindow)->isChecked());
    }
    EXPECT_EQ(settings.getPoint(u"Session/LogPosition"), std::make_pair(210, 220));
    EXPECT_EQ(settings.getPoint(u"Session/LogSize"), std::make_pair(330, 140));
    EXPECT_TRUE(settings.getBool(u"Session/LogWindow"));
    EXPECT_TRUE(settings.getBool(u"Session/LogOnTop"));

    UI::Companions again(core, meta, *bridge);
    again.attach(*window);
    again.start();
    settle();
    EXPECT_TRUE(again.log().isShown());
    EXPECT_EQ(again.log().pos(), QPoint(210, 220));
    EXPECT_EQ(again.log().size(), QSize(330, 140));
    EXPECT_TRUE(again.log().onTop());
}

TEST_F(DesktopTest, TheProgramsLogHoldsTheStartAndTheUpdateJobsLines) {
    UI::Core desktop(core, meta, dialogs, launcher);
    desktop.updates()->addLogLine(u"Checking for new presets..");
    UI::LogWindow& log = desktop.companions()->log();
    ASSERT_TRUE(pumpUntil([&] { return log.lines().size() == 2; }));
    EXPECT_TRUE(log.lines()[0].endsWith(" :: Ravlune Radio v0.4.4 Started"));
    EXPECT_TRUE(log.lines()[1].endsWith(" :: Checking for new presets.."));
    desktop.shutdown();
}

} // namespace
} // namespace desktoptest
