// The connect loop, the pass-throughs and the adapter wiring, driven on the test thread.
#include "PlayerFixture.h"
#include "support/ScopedEnv.h"
#include "support/TestHttpServer.h"

using Player::PlayResult::Critical;
using Player::PlayResult::Failed;
using Player::PlayResult::Timeout;
using Lines = std::vector<std::string>;

namespace {

class RecordingStage : public Player::StreamParser, public Player::StreamDSP, public Player::StateObserver {
public:
    void parseDecoded(const void*, size_t) override {}
    void parseRaw(const void*, size_t) override {}
    size_t process(void*, size_t length, size_t) override { return length; }
    void onStateChanged(Player::State s) override { states.push_back(s); }
    std::vector<Player::State> states;
};

class PlayerManagerTest : public PlayerFixture {
protected:
    void SetUp() override {
        auto s = setup();
        s.recorderParser = &recorder;
        s.recorderState = &recorder;
        s.dsp = &recorder;
        manager = std::make_unique<Player::PlayerManager>(std::move(s));
        manager->StateView::addObserver(&log);
        manager->ActionView::addObserver(&log);
    }
    void TearDown() override {
        manager->shutdown();
        manager->ActionView::removeObserver(&log);
        manager->StateView::removeObserver(&log);
    }
    void start() {
        manager->initialize();
        log.clear();
    }
    // A new manager whose waits last `second` per second named.
    void replaceWithSecond(std::chrono::milliseconds second) {
        auto s = setup();
        s.second = second;
        manager->shutdown();
        manager->ActionView::removeObserver(&log);
        manager->StateView::removeObserver(&log);
        manager = std::make_unique<Player::PlayerManager>(std::move(s));
        manager->ActionView::addObserver(&log);
        manager->StateView::addObserver(&log);
    }
    Lines messages() const {
        Lines out;
        for (const auto& l : log.lines())
            if (l.rfind("Message", 0) == 0 || l.rfind("AllFailed", 0) == 0) out.push_back(l);
        return out;
    }

    RecordingStage recorder;
    std::unique_ptr<Player::PlayerManager> manager;
};

TEST_F(PlayerManagerTest, TriesEachSourceInTurnUntilOnePlays) {
    start();
    adapter->script("http://a/1", {Failed});
    adapter->script("http://a/2", {Timeout});
    sources.setList(urls({"http://a/1", "http://a/2", "http://a/3"}));
    EXPECT_TRUE(manager->play());
    EXPECT_EQ(log.lines(), (Lines{"Connecting http://a/1", "state Connecting", "state Stopped",
                                  "Message Connect error: scripted failure", "Connecting http://a/2", "state Connecting",
                                  "state Stopped", "Message Connect error: scripted failure", "Connecting http://a/3",
                                  "state Connecting", "state Playing"}));
    EXPECT_EQ(manager->getState(), Player::Playing);
}

TEST_F(PlayerManagerTest, GivesUpWhenEverySourceFails) {
    start();
    for (const char* u : {"http://a/1", "http://a/2", "http://a/3"}) adapter->script(u, {Failed});
    sources.setList(urls({"http://a/1", "http://a/2", "http://a/3"}));
    EXPECT_FALSE(manager->play());
    Lines actions;
    for (const auto& l : log.lines())
        if (l.rfind("state", 0) != 0) actions.push_back(l);
    const std::string error = "Message Connect error: scripted failure";
    EXPECT_EQ(actions, (Lines{"Connecting http://a/1", error, "Connecting http://a/2", error, "Connecting http://a/3",
                              error, "AllFailed All sources failed, giving up!"}));
    EXPECT_EQ(manager->getState(), Player::Stopped);
}

TEST_F(PlayerManagerTest, ReportsMissingSourcesAndMissingBackEnd) {
    start();
    sources.setList({});
    EXPECT_FALSE(manager->play());
    EXPECT_EQ(log.lines(), (Lines{"Message No sources in list, giving up!"}));

    manager->shutdown();
    log.clear();
    sources.setSingle(u"http://a/1");
    EXPECT_FALSE(manager->play());
    EXPECT_EQ(log.lines(),
              (Lines{"Message Critical error! Could not start the sound output, make sure a sound device or sound server is available.."}));
}

TEST_F(PlayerManagerTest, EmptyUrlCountsAsAFailedSource) {
    start();
    sources.setList(urls({"", "http://a/2"}));
    EXPECT_TRUE(manager->play());
    EXPECT_EQ(log.lines().front(), "Message Connect error: scripted failure");
    EXPECT_EQ(adapter->playCount(), 1);
}

TEST_F(PlayerManagerTest, CriticalFailureEndsTheLoop) {
    start();
    adapter->script("http://a/1", {Critical});
    sources.setList(urls({"http://a/1", "http://a/2"}));
    EXPECT_FALSE(manager->play());
    EXPECT_EQ(log.lines(), (Lines{"Connecting http://a/1", "state Connecting", "state Stopped",
                                  "Message Critical error, giving up: scripted failure"}));
    EXPECT_EQ(adapter->playCount(), 1);
}

TEST_F(PlayerManagerTest, TimeoutIsRetriedAfterAWaitWhenAttemptsAllowIt) {
    start();
    adapter->script("http://a/1", {Timeout, Timeout, Player::PlayResult::Ok});
    adapter->script("http://a/2", {Player::PlayResult::NotPlayable});
    sources.setList(urls({"http://a/2", "http://a/1"}));
    EXPECT_TRUE(manager->runConnectLoop(3, 0));
    Lines messages;
    for (const auto& l : log.lines())
        if (l.rfind("Message", 0) == 0) messages.push_back(l);
    // A format failure is never retried; a time-out is, up to the attempts.
    EXPECT_EQ(messages, (Lines{"Message Connect error: scripted failure", "Message Connect error: scripted failure",
                               "Message Retrying in 5 seconds..", "Message Connect error: scripted failure",
                               "Message Retrying in 5 seconds.."}));
    EXPECT_EQ(adapter->playCount(), 4);
}

TEST_F(PlayerManagerTest, RestartsTheListAfterAWaitThenGivesUp) {
    start();
    adapter->script("http://a/1", {Failed});
    sources.setList(urls({"http://a/1"}));
    EXPECT_FALSE(manager->runConnectLoop(1, 2));
    Lines actions;
    for (const auto& l : log.lines())
        if (l.rfind("state", 0) != 0) actions.push_back(l);
    const std::string error = "Message Connect error: scripted failure";
    const std::string restart = "Message Reconnecting from scratch in 10 seconds..";
    EXPECT_EQ(actions, (Lines{"Connecting http://a/1", error, restart, "Connecting http://a/1", error, restart,
                              "Connecting http://a/1", error, "AllFailed All sources failed, giving up!"}));
}

TEST_F(PlayerManagerTest, OutlastsAnOutageWithWaitsThatDoubleUpToFiveMinutes) {
    replaceWithSecond(std::chrono::milliseconds(1));
    start();
    // Three tries of the restarts, six more after growing waits, then the station is back.
    std::vector<int32_t> results(9, Failed);
    results.push_back(Player::PlayResult::Ok);
    adapter->script("http://a/1", results);
    sources.setSingle(u"http://a/1");
    EXPECT_TRUE(manager->runConnectLoop(1, 2, true));
    const std::string error = "Message Connect error: scripted failure";
    const auto wait = [](int seconds) { return "Message Reconnecting from scratch in " + std::to_string(seconds) + " seconds.."; };
    EXPECT_EQ(messages(), (Lines{error, wait(10), error, wait(10), error, wait(10), error, wait(20), error, wait(40),
                                 error, wait(80), error, wait(160), error, wait(300), error, wait(300)}));
    EXPECT_EQ(adapter->playCount(), 10);
    EXPECT_EQ(manager->getState(), Player::Playing);
}

TEST_F(PlayerManagerTest, OutlastingAnOutageStillEndsAtACriticalFailureOrAStop) {
    start();
    adapter->script("http://a/1", {Failed, Failed, Critical});
    sources.setSingle(u"http://a/1");
    EXPECT_FALSE(manager->runConnectLoop(1, 0, true));
    EXPECT_EQ(messages(), (Lines{"Message Connect error: scripted failure", "Message Reconnecting from scratch in 10 seconds..",
                                 "Message Connect error: scripted failure", "Message Reconnecting from scratch in 20 seconds..",
                                 "Message Critical error, giving up: scripted failure"}));

    replaceWithSecond(std::chrono::hours(1)); // only the stop can end this wait
    start();
    adapter->script("http://a/1", {Failed});
    std::thread loop([&] { EXPECT_FALSE(manager->runConnectLoop(1, 0, true)); });
    ASSERT_TRUE(log.waitFor("Message Reconnecting from scratch in 10 seconds.."));
    manager->abort();
    manager->interruptConnect();
    loop.join();
    EXPECT_EQ(adapter->playCount(), 1);
}

TEST_F(PlayerManagerTest, PlaylistSourcesAreFetchedAndTheirEntriesPlayed) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start());
    const std::string radio = server.url("/radio.pls"), outer = server.url("/outer.m3u");
    const std::string missing = server.url("/missing.pls"); // answered 404
    server.route("/radio.pls", testsupport::ScriptedResponse::ok("[playlist]\nFile1=http://a/1\nFile2=http://a/2\n"));
    server.route("/outer.m3u", testsupport::ScriptedResponse::ok("#EXTM3U\n" + radio + "\nhttp://a/3\n"));
    const std::string failed = "Message Could not retrieve playlist..";
    const struct {
        const char* name;
        std::vector<std::string> list;
        int attempts;
        bool plays;
        Lines expected;
    } cases[] = {
        {"playlist as the only source", {radio}, 1, true,
         {"RetrievingPlaylist " + radio, "state Downloading", "Connecting http://a/1", "state Connecting", "state Playing"}},
        {"nested playlist", {outer}, 1, true,
         {"RetrievingPlaylist " + outer, "state Downloading", "RetrievingPlaylist " + radio, "Connecting http://a/1",
          "state Connecting", "state Playing"}},
        {"failed fetch moves on", {missing, "http://a/2"}, 1, true,
         {"RetrievingPlaylist " + missing, "state Downloading", failed, "Connecting http://a/2", "state Connecting",
          "state Playing"}},
        {"failed fetch retried, then given up", {missing}, 2, false,
         {"RetrievingPlaylist " + missing, "state Downloading", failed, "Message Retrying in 5 seconds..",
          "RetrievingPlaylist " + missing, failed, "AllFailed All sources failed, giving up!", "state Stopped"}},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fennet::EString> list;
        for (const std::string& u : c.list) list.push_back(fennet::EString::fromUtf8(u));
        sources.setList(list);
        EXPECT_EQ(manager->runConnectLoop(c.attempts, 0), c.plays);
        EXPECT_EQ(log.lines(), c.expected);
        manager->stop();
        log.clear();
    }
}

// After a complete failure, play connects to the station the user gave: the playlist is fetched
// again, not its last entry tried alone.
TEST_F(PlayerManagerTest, PlayAfterACompleteFailureStartsFromTheGivenStation) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start());
    const std::string radio = server.url("/radio.pls");
    server.route("/radio.pls", testsupport::ScriptedResponse::ok("[playlist]\nFile1=http://a/1\nFile2=http://a/2\n"));
    start();
    adapter->script("http://a/1", {Failed});
    adapter->script("http://a/2", {Failed, Player::PlayResult::Ok});
    manager->playUrl(fennet::EString::fromUtf8(radio));
    ASSERT_TRUE(log.waitFor("AllFailed All sources failed, giving up!"));
    log.clear();
    EXPECT_TRUE(manager->play());
    Lines actions;
    for (const auto& l : log.lines())
        if (l.rfind("state", 0) != 0 && l.rfind("Message", 0) != 0) actions.push_back(l);
    EXPECT_EQ(actions, (Lines{"RetrievingPlaylist " + radio, "Connecting http://a/1", "Connecting http://a/2"}));
    EXPECT_EQ(sources.stationUrl(), fennet::EString::fromUtf8(radio));
}

TEST_F(PlayerManagerTest, AbortEndsAWaitAtOnce) {
    replaceWithSecond(std::chrono::hours(1)); // only the abort can end this wait
    start();
    adapter->script("http://a/1", {Failed});
    sources.setSingle(u"http://a/1");
    std::thread loop([&] { EXPECT_FALSE(manager->runConnectLoop(1, 1)); });
    ASSERT_TRUE(log.waitFor("Message Reconnecting from scratch in 10 seconds.."));
    manager->abort();
    manager->interruptConnect();
    loop.join();
    EXPECT_EQ(adapter->playCount(), 1);
    EXPECT_EQ(log.lines().back(), "Message Reconnecting from scratch in 10 seconds..");
}

TEST_F(PlayerManagerTest, InitializeConfiguresAndWiresTheAdapter) {
    settings.setInt(u"Session/Volume", 40);
    settings.setString(u"General/Proxy", u"proxy.local");
    settings.setInt(u"General/ProxyPort", 3128);
    settings.setString(u"Sound/PlayOnDevices", u"(1,2)");
    start();
    EXPECT_EQ(adapter->calls(), (Lines{"init", "agent Ravlune Radio v0.4.4", "proxy proxy.local:3128", "buffer 5000",
                                       "devices (1,2)", "proxy proxy.local:3128"}));
    EXPECT_DOUBLE_EQ(manager->getVolume(), 0.4);
    EXPECT_EQ(adapter->parserList(), (std::vector<Player::StreamParser*>{&recorder}));
    EXPECT_EQ(adapter->dspList(), (std::vector<Player::StreamDSP*>{&recorder}));
    EXPECT_EQ(manager->getDevices(), urls({"Default", "Second"}));
    EXPECT_EQ(manager->getLevel(), 0x00020001u);

    // A reload of the settings reaches the adapter again; the recorder sees adapter states.
    settings.setInt(u"Sound/BufferSize", 2000);
    settings.readConfigurables();
    EXPECT_EQ(adapter->calls().at(6), "buffer 2000");
    sources.setSingle(u"http://a/1");
    manager->play();
    EXPECT_EQ(recorder.states, (std::vector<Player::State>{Player::Connecting, Player::Playing}));
}

TEST_F(PlayerManagerTest, ProxyTextFollowsTheSettings) {
    testsupport::ScopedEnv lowerCase{"http_proxy", "http://system.lan:3128"};
    testsupport::ScopedEnv upperCase{"HTTP_PROXY", nullptr};
    const struct {
        bool useSystem;
        const char16_t* host;
        const char* expected; // the adapter's call
    } cases[] = {
        {true, u"proxy.local", "proxy system.lan:3128"}, // the system's wins over the configured one
        {false, u"proxy.local", "proxy proxy.local:8080"},
        {false, u"", "proxy "}, // no proxy; the port alone means nothing
    };
    settings.setInt(u"General/ProxyPort", 8080);
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        settings.setBool(u"General/UseSystemProxy", c.useSystem);
        settings.setString(u"General/Proxy", c.host);
        settings.readConfigurables();
        EXPECT_EQ(adapter->calls().back(), c.expected);
    }
}

TEST_F(PlayerManagerTest, FailedInitializeLeavesNoBackEnd) {
    EXPECT_EQ(manager->getVolume(), 0.0);
    initResult = false;
    manager->initialize();
    EXPECT_EQ(manager->getVolume(), 0.0);
    EXPECT_EQ(manager->getLevel(), 0u);
    EXPECT_EQ(manager->getPosition(), 0.0);
    EXPECT_TRUE(manager->getDevices().empty());
    sources.setSingle(u"http://a/1");
    EXPECT_FALSE(manager->play());
    EXPECT_EQ(log.lines().back(), "Message Critical error! Could not start the sound output, make sure a sound device or sound server is available..");
}

TEST_F(PlayerManagerTest, MuteRemembersTheVolume) {
    start();
    manager->setVolume(0.6);
    manager->mute();
    EXPECT_TRUE(manager->isMuted());
    EXPECT_DOUBLE_EQ(adapter->volume(), 0.0);
    EXPECT_DOUBLE_EQ(manager->getVolume(), 0.6);
    manager->unmute();
    EXPECT_DOUBLE_EQ(adapter->volume(), 0.6);

    manager->mute();
    manager->setVolume(0.8); // ends the mute
    EXPECT_FALSE(manager->isMuted());
    EXPECT_DOUBLE_EQ(manager->getVolume(), 0.8);

    manager->mute();
    sources.setSingle(u"http://a/1");
    manager->play(); // play ends the mute too
    EXPECT_FALSE(manager->isMuted());
    EXPECT_DOUBLE_EQ(adapter->volume(), 0.8);
}

TEST_F(PlayerManagerTest, NextAndPreviousMoveThroughTheList) {
    start();
    sources.setList(urls({"http://a/1", "http://a/2"}));
    EXPECT_FALSE(manager->previous());
    EXPECT_TRUE(manager->next());
    EXPECT_EQ(sources.currentUrl(), u"http://a/2");
    EXPECT_FALSE(manager->next());
    EXPECT_EQ(manager->getState(), Player::Stopped);
    EXPECT_TRUE(manager->previous());
    EXPECT_EQ(adapter->calls().back(), "play http://a/1");
}

TEST_F(PlayerManagerTest, AdapterActionsAreRepublishedWithoutText) {
    start();
    adapter->notify(Player::Action::Stopping, u"ignored");
    adapter->notify(Player::Action::Connecting, u"http://own"); // the loop publishes its own
    EXPECT_EQ(log.lines(), (Lines{"Stopping"}));
}

} // namespace
