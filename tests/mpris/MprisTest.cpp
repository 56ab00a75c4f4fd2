// The program as an MPRIS 2 player, seen by a Qt D-Bus client on a private session bus: its
// properties and their PropertiesChanged while a local ICY stream plays and changes titles, each
// method's effect, and a second ravlune handing its station (or a raise) to this one.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSlider>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

#include "DesktopFixture.h"
#include "bridge/QtText.h"
#include "mpris/MprisService.h"
#include "player/ControlInterface.h"
#include "player/SourceList.h"
#include "support/IcyStream.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

namespace desktoptest {

// Every PropertiesChanged of the Player interface, in order.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QVariantMap> changes;
public slots:
    void changed(const QString& interface, const QVariantMap& values, const QStringList&) {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player")) changes.push_back(values);
    }
};

namespace {

const QString kService = QString::fromLatin1(UI::kMprisService);
const QString kPath = QString::fromLatin1(UI::kMprisPath);
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A nested a{sv} arrives as a D-Bus argument until it is taken apart.
QVariantMap asMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QString trackId(const QVariantMap& metadata) {
    const QVariant id = metadata.value(QStringLiteral("mpris:trackid"));
    if (id.canConvert<QDBusObjectPath>()) return id.value<QDBusObjectPath>().path();
    if (id.canConvert<QDBusArgument>()) return qdbus_cast<QDBusObjectPath>(id.value<QDBusArgument>()).path();
    return id.toString();
}

class Mpris : public DesktopTest {
protected:
    Mpris() : client(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-test-client"))) {
        // Only ever a private bus: dbus-run-session gives every test its own.
        EXPECT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        makeWindow();
        service = std::make_unique<UI::MprisService>(core, meta, *bridge, *window);
        EXPECT_TRUE(service->registered());
        EXPECT_TRUE(client.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), &recorder,
                                   SLOT(changed(QString, QVariantMap, QStringList))));
        testsupport::IcyStreamOptions changing;
        changing.audio = testsupport::readFile(testsupport::media("mpris-tone.mp3",
                                                                  "-f lavfi -i sine=frequency=440:duration=8 -ac 2 -b:a 128k"));
        changing.metaint = 8192;
        changing.titles = {{1, "First Title"}, {12, "Second Title"}};
        changing.headers = {"icy-name: Bus FM"};
        changing.bytesPerSecond = 16000;
        changing.burstBytes = 64000;
        changing.repeat = true;
        testsupport::serveIcyStream(server, "/changing", changing);
    }
    ~Mpris() override {
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test-client"));
    }

    // A call answered while this thread keeps serving the bus (the service lives on it too).
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(message, 10000);
        EXPECT_TRUE(pumpUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    QVariant property(const QString& interface, const QString& name) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {interface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }
    QVariantMap metadata() { return asMap(property(kPlayer, QStringLiteral("Metadata"))); }
    // Whether some PropertiesChanged since `from` holds the property with that value.
    bool announced(size_t from, const QString& name, const std::function<bool(const QVariant&)>& test) {
        for (size_t i = from; i < recorder.changes.size(); ++i)
            if (recorder.changes[i].contains(name) && test(recorder.changes[i].value(name))) return true;
        return false;
    }
    bool announcedTitle(size_t from, const QString& title) {
        return announced(from, QStringLiteral("Metadata"),
                         [&](const QVariant& v) { return asMap(v).value(QStringLiteral("xesam:title")).toString() == title; });
    }

    QDBusConnection client;
    ChangeRecorder recorder;
    std::unique_ptr<UI::MprisService> service;
};

TEST_F(Mpris, TheProgramIntroducesItself) {
    EXPECT_TRUE(client.interface()->isServiceRegistered(kService));
    EXPECT_EQ(property(kRoot, QStringLiteral("Identity")).toString(), "Ravlune Radio");
    EXPECT_EQ(property(kRoot, QStringLiteral("DesktopEntry")).toString(), "ravlune");
    EXPECT_TRUE(property(kRoot, QStringLiteral("CanQuit")).toBool());
    EXPECT_TRUE(property(kRoot, QStringLiteral("CanRaise")).toBool());
    EXPECT_FALSE(property(kRoot, QStringLiteral("HasTrackList")).toBool());
    EXPECT_TRUE(property(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList().contains("icy"));
    EXPECT_TRUE(property(kPlayer, QStringLiteral("CanControl")).toBool());
    EXPECT_FALSE(property(kPlayer, QStringLiteral("CanPause")).toBool());
    EXPECT_FALSE(property(kPlayer, QStringLiteral("CanSeek")).toBool());
    EXPECT_EQ(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), "Stopped");
    EXPECT_FALSE(property(kPlayer, QStringLiteral("CanPlay")).toBool()); // no sources yet
    const QVariantMap nothing = metadata();
    EXPECT_EQ(trackId(nothing), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_FALSE(nothing.contains(QStringLiteral("xesam:title")));
}

TEST_F(Mpris, APlayingStationIsAnnouncedWithEveryTitle) {
    const std::string url = server.url("/changing");
    window->playText(QString::fromStdString(url));
    ASSERT_TRUE(pumpUntil([&] { return announcedTitle(0, "First Title"); })) << recorder.changes.size();
    EXPECT_TRUE(announced(0, "PlaybackStatus", [](const QVariant& v) { return v.toString() == "Playing"; }));
    QVariantMap now = metadata();
    EXPECT_EQ(now.value(QStringLiteral("xesam:title")).toString(), "First Title");
    EXPECT_EQ(now.value(QStringLiteral("xesam:album")).toString(), "Bus FM");
    EXPECT_EQ(now.value(QStringLiteral("xesam:url")).toString().toStdString(), url);
    const QString firstId = trackId(now);
    EXPECT_TRUE(firstId.startsWith("/org/ravlune/Track/")) << firstId.toStdString();
    EXPECT_TRUE(property(kPlayer, QStringLiteral("CanPlay")).toBool());

    const size_t before = recorder.changes.size();
    ASSERT_TRUE(pumpUntil([&] { return announcedTitle(before, "Second Title"); }, 30000));
    now = metadata();
    EXPECT_EQ(now.value(QStringLiteral("xesam:title")).toString(), "Second Title");
    EXPECT_NE(trackId(now), firstId);

    const size_t playing = recorder.changes.size();
    stopAndWait();
    ASSERT_TRUE(pumpUntil([&] {
        return announced(playing, "PlaybackStatus", [](const QVariant& v) { return v.toString() == "Stopped"; });
    }));
    EXPECT_TRUE(pumpUntil([&] { return !metadata().contains(QStringLiteral("xesam:title")); }));
    EXPECT_EQ(trackId(metadata()), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

TEST_F(Mpris, MethodsDriveThePlayer) {
    const QString live = QString::fromStdString(server.url("/live"));
    call(kPlayer, QStringLiteral("OpenUri"), {live});
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Playing; }));
    EXPECT_EQ(toQt(core.sources().currentUrl()), live);

    call(kPlayer, QStringLiteral("PlayPause"));
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Stopped; }));
    call(kPlayer, QStringLiteral("PlayPause"));
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Playing; }));
    call(kPlayer, QStringLiteral("Stop"));
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Stopped; }));
    call(kPlayer, QStringLiteral("Play"));
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Playing; }));
    call(kPlayer, QStringLiteral("Pause")); // a live stream stops
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Stopped; }));

    // The volume is the player's, set through the window's slider.
    const size_t before = recorder.changes.size();
    const QDBusMessage set = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                  {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.25))});
    EXPECT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    EXPECT_DOUBLE_EQ(core.player().getVolume(), 0.25);
    EXPECT_EQ(window->volumeSlider()->value(), 15);
    EXPECT_EQ(settings.getInt(u"Session/Volume"), 25);
    EXPECT_DOUBLE_EQ(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.25);
    EXPECT_TRUE(pumpUntil([&] {
        return announced(before, "Volume", [](const QVariant& v) { return v.toDouble() == 0.25; });
    }));
    window->volumeSlider()->setValue(0); // the user drags it to the top
    EXPECT_TRUE(pumpUntil([&] { return announced(before, "Volume", [](const QVariant& v) { return v.toDouble() == 1.0; }); }));

    // Next and Previous follow the source list.
    const QString second = QString::fromStdString(server.url("/finite"));
    core.sources().setList({fromQt(live), fromQt(second)});
    EXPECT_TRUE(property(kPlayer, QStringLiteral("CanGoNext")).toBool());
    EXPECT_FALSE(property(kPlayer, QStringLiteral("CanGoPrevious")).toBool());
    call(kPlayer, QStringLiteral("Next"));
    ASSERT_TRUE(pumpUntil([&] { return toQt(core.sources().currentUrl()) == second; }));
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Playing; }));
    EXPECT_TRUE(property(kPlayer, QStringLiteral("CanGoPrevious")).toBool());
    call(kPlayer, QStringLiteral("Previous"));
    ASSERT_TRUE(pumpUntil([&] { return toQt(core.sources().currentUrl()) == live; }));
    stopAndWait();

    // Raise shows a window hidden to the tray; Quit exits as the menu's Exit does.
    window->hideToTray();
    call(kRoot, QStringLiteral("Raise"));
    EXPECT_TRUE(pumpUntil([&] { return window->visibility() == UI::MainWindow::Visible; }));
    bool exited = false;
    QObject::connect(window.get(), &UI::MainWindow::exitRequested, [&] { exited = true; });
    call(kRoot, QStringLiteral("Quit"));
    EXPECT_TRUE(pumpUntil([&] { return exited; }));
}

// Starts the program as a second instance and waits for it to end while this one serves the bus
// (spawned, not forked: a thread sanitizer run forbids threads in a fork's child). The sanitizers
// are told about the third-party libraries under Qt, as in this process.
int runSecondInstance(const std::vector<std::string>& arguments) {
    testsupport::TempDir folder;
    std::vector<std::string> env = programEnvironment(folder.path());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {RAVLUNE_BIN_DIR "/ravlune"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (!pumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Mpris, ASecondRavluneHandsItsStationOverAndEnds) {
    const QString live = QString::fromStdString(server.url("/live"));
    EXPECT_EQ(runSecondInstance({live.toStdString()}), 0);
    ASSERT_TRUE(pumpUntil([&] { return core.player().getState() == Player::Playing; }));
    EXPECT_EQ(toQt(core.sources().currentUrl()), live);
    stopAndWait();

    // Without a station, the running window comes to the front.
    window->hideToTray();
    EXPECT_EQ(runSecondInstance({}), 0);
    EXPECT_TRUE(pumpUntil([&] { return window->visibility() == UI::MainWindow::Visible; }));
}

} // namespace
} // namespace desktoptest

#include "MprisTest.moc"
