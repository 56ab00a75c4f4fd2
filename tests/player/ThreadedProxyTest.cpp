// The proxy's queue and the end-of-stream hand-off, with the real worker thread.
#include "PlayerFixture.h"
#include "player/ThreadedProxy.h"
#include "support/TestHttpServer.h"

#include <chrono>
#include <functional>
#include <thread>

using Lines = std::vector<std::string>;

namespace {

// The proxy with two test commands: Drain signals that everything queued before it was handled,
// Hold keeps the worker busy until released.
class TestProxy : public Player::ThreadedProxy {
public:
    static constexpr int32_t Drain = 100;
    static constexpr int32_t Hold = 101;
    explicit TestProxy(Player::PlayerManager::Setup setup) : ThreadedProxy(std::move(setup), DeferStart{}) { start(); }
    // The worker calls handleEvent until Shutdown: wait for it before this part is torn down.
    ~TestProxy() override { waitForExit(); }

    int32_t handleEvent(int32_t id, int32_t param) override {
        if (id == Drain || id == Hold) {
            std::unique_lock lock(mutex_);
            if (id == Drain) ++drained_;
            cv_.notify_all();
            if (id == Hold) cv_.wait(lock, [&] { return !holding_; });
            return 0;
        }
        return ThreadedProxy::handleEvent(id, param);
    }
    void drain() {
        std::unique_lock lock(mutex_);
        const int target = drained_ + 1;
        postEvent(Drain, 0);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return drained_ >= target; });
    }
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
        postEvent(Hold, 0);
    }
    void releaseHold() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int drained_ = 0;
    bool holding_ = false;
};

// Holds the thread that publishes one action inside that publication until the test opens the
// gate, so that a test can act at exactly that point of a command.
class ActionGate : public Player::ActionObserver {
public:
    explicit ActionGate(int32_t action) : action_(action) {}
    void onAction(Player::ActionEvent event) override {
        if (event.action != action_) return;
        std::unique_lock lock(mutex_);
        reached_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    bool waitReached() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return reached_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    const int32_t action_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool reached_ = false;
    bool open_ = false;
};

class ThreadedProxyTest : public PlayerFixture {
protected:
    void SetUp() override {
        proxy = std::make_unique<TestProxy>(setup());
        initializeLogged(*proxy);
    }
    void TearDown() override {
        proxy->releaseHold();
        if (adapter) adapter->release();
        proxy->shutdown();
        proxy.reset(); // waits for the worker
        proxy = nullptr;
    }
    void drain() { proxy->drain(); }
    std::vector<std::string> withoutStates() const {
        Lines out;
        for (const auto& l : log.lines())
            if (l.rfind("state", 0) != 0) out.push_back(l);
        return out;
    }

    std::unique_ptr<TestProxy> proxy;
};

TEST_F(ThreadedProxyTest, LiveStreamThatDropsIsReconnected) {
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    log.clear();
    std::thread engine([&] { adapter->endStream(); }); // the engine's thread reports the end
    engine.join();
    ASSERT_TRUE(log.waitFor("state Playing"));
    EXPECT_EQ(log.lines(), (Lines{"state Stopped", "Reconnecting", "Connecting http://live/1", "state Connecting",
                                  "state Playing"}));
}

TEST_F(ThreadedProxyTest, ReconnectUsesTheRetrySettings) {
    settings.setInt(u"General/ReconnectRetries", 2);
    settings.setInt(u"General/RestartRetries", 1);
    settings.setBool(u"General/KeepReconnecting", false);
    adapter->script("http://live/1", {Player::PlayResult::Ok, Player::PlayResult::Timeout});
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    log.clear();
    adapter->endStream();
    ASSERT_TRUE(log.waitFor("AllFailed All sources failed, giving up!"));
    const std::string error = "Message Connect error: scripted failure";
    EXPECT_EQ(withoutStates(),
              (Lines{"Reconnecting", "Connecting http://live/1", error, "Message Retrying in 5 seconds..",
                     "Connecting http://live/1", error, "Message Reconnecting from scratch in 10 seconds..",
                     "Connecting http://live/1", error, "Message Retrying in 5 seconds..", "Connecting http://live/1",
                     error, "AllFailed All sources failed, giving up!"}));
}

class ReconnectWaitTest : public ThreadedProxyTest {
protected:
    // Waits as long as the program's: a connect that waited for them would show.
    void SetUp() override {
        Player::PlayerManager::Setup s = setup();
        s.second = std::chrono::milliseconds(1000);
        proxy = std::make_unique<TestProxy>(std::move(s));
        initializeLogged(*proxy);
        settings.setInt(u"General/ReconnectRetries", 3);
        settings.setInt(u"General/RestartRetries", 2);
    }
    // Presses p and tells how long until the user's connect plays.
    std::chrono::milliseconds pressPlay() {
        log.clear();
        const auto start = std::chrono::steady_clock::now();
        proxy->play();
        EXPECT_TRUE(log.waitFor("state Playing"));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
};

TEST_F(ReconnectWaitTest, PlayDuringAReconnectWaitConnectsAtOnce) {
    adapter->script("http://live/1", {Player::PlayResult::Ok, Player::PlayResult::Timeout, Player::PlayResult::Ok});
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    adapter->endStream();
    ASSERT_TRUE(log.waitFor("Message Retrying in 5 seconds.."));
    EXPECT_LT(pressPlay(), std::chrono::milliseconds(1000));
    drain();
    // The rest of the automatic attempts are gone: no waiting notice, no further connect.
    EXPECT_EQ(withoutStates(), (Lines{"Connecting http://live/1"}));
    EXPECT_EQ(adapter->playCount(), 3);
}

TEST_F(ReconnectWaitTest, PlayDuringAWaitAfterTheRetriesConnectsAtOnce) {
    settings.setInt(u"General/ReconnectRetries", 1);
    settings.setInt(u"General/RestartRetries", 0); // the first wait is already one of the outage's
    adapter->script("http://live/1", {Player::PlayResult::Ok, Player::PlayResult::Failed, Player::PlayResult::Ok});
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    adapter->endStream();
    ASSERT_TRUE(log.waitFor("Message Reconnecting from scratch in 10 seconds.."));
    EXPECT_LT(pressPlay(), std::chrono::milliseconds(1000));
    drain();
    EXPECT_EQ(withoutStates(), (Lines{"Connecting http://live/1"}));
    EXPECT_EQ(adapter->playCount(), 3);
}

TEST_F(ReconnectWaitTest, PlayDuringAReconnectAttemptConnectsAtOnce) {
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    adapter->setSlowConnect(true);
    log.clear();
    adapter->endStream();
    ASSERT_TRUE(log.waitFor("state Connecting"));
    adapter->setSlowConnect(false); // the attempt under way still hangs, the user's does not
    EXPECT_LT(pressPlay(), std::chrono::milliseconds(1000));
    drain();
    EXPECT_EQ(adapter->playCount(), 3);
    EXPECT_EQ(proxy->getState(), Player::Playing);
}

TEST_F(ThreadedProxyTest, ReconnectGoesOnAfterTheRetriesUntilTheStationIsBack) {
    settings.setInt(u"General/ReconnectRetries", 1);
    settings.setInt(u"General/RestartRetries", 1);
    adapter->script("http://live/1", {Player::PlayResult::Ok, Player::PlayResult::Failed, Player::PlayResult::Failed,
                                      Player::PlayResult::Failed, Player::PlayResult::Ok});
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    log.clear();
    adapter->endStream();
    ASSERT_TRUE(log.waitFor("state Playing"));
    const std::string error = "Message Connect error: scripted failure";
    EXPECT_EQ(withoutStates(),
              (Lines{"Reconnecting", "Connecting http://live/1", error, "Message Reconnecting from scratch in 10 seconds..",
                     "Connecting http://live/1", error, "Message Reconnecting from scratch in 10 seconds..",
                     "Connecting http://live/1", error, "Message Reconnecting from scratch in 20 seconds..",
                     "Connecting http://live/1"}));
}

TEST_F(ThreadedProxyTest, StopEndsTheReconnectsThatOutlastAnOutage) {
    settings.setInt(u"General/RestartRetries", 0);
    adapter->script("http://live/1", {Player::PlayResult::Ok, Player::PlayResult::Failed});
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    adapter->endStream();
    ASSERT_TRUE(log.waitFor("Message Reconnecting from scratch in 20 seconds.."));
    proxy->stop();
    drain();
    const int plays = adapter->playCount();
    EXPECT_EQ(withoutStates().back(), "Message Reconnecting from scratch in 20 seconds..");
    drain();
    EXPECT_EQ(adapter->playCount(), plays);
}

TEST_F(ThreadedProxyTest, FiniteStreamThatEndsMovesToTheNextSource) {
    adapter->setFinite(true);
    proxy->playList(urls({"http://file/1", "http://file/2"}));
    ASSERT_TRUE(log.waitFor("state Playing"));
    log.clear();
    adapter->endStream();
    ASSERT_TRUE(log.waitFor("state Playing"));
    EXPECT_EQ(log.lines(), (Lines{"state Stopped", "Connecting http://file/2", "state Connecting", "state Playing"}));

    log.clear();
    adapter->endStream(); // nothing follows the last one
    drain();
    EXPECT_EQ(log.lines(), (Lines{"state Stopped"}));
    EXPECT_EQ(adapter->playCount(), 2);
}

TEST_F(ThreadedProxyTest, StopDuringASlowConnectAbortsIt) {
    adapter->setSlowConnect(true);
    proxy->playUrl(u"http://slow/1");
    ASSERT_TRUE(log.waitFor("state Connecting"));
    proxy->stop(); // returns although the connect has not finished
    ASSERT_TRUE(log.waitFor("state Stopped"));
    drain();
    EXPECT_EQ(log.lines(), (Lines{"Connecting http://slow/1", "state Connecting", "state Aborting", "state Stopped"}));
    EXPECT_EQ(adapter->playCount(), 1);
}

TEST_F(ThreadedProxyTest, StopEndsAPlaylistDownloadThatHangs) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start());
    testsupport::ScriptedResponse silent;
    silent.silent = true; // accepts, reads the request, never answers
    server.route("/hangs.pls", silent);
    const fennet::EString playlist = fennet::EString::fromUtf8(server.url("/hangs.pls"));
    proxy->playUrl(playlist);
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    proxy->stop(); // long before the client's receive time-out
    ASSERT_TRUE(log.waitFor("state Stopped"));
    drain();
    // No "Could not retrieve playlist..": the stop ended the download, it did not fail.
    EXPECT_EQ(log.lines(), (Lines{"RetrievingPlaylist " + playlist.toUtf8(), "state Downloading", "state Stopped"}));
    EXPECT_EQ(adapter->playCount(), 0);
}

TEST_F(ThreadedProxyTest, StopDropsCommandsQueuedBehindARunningConnect) {
    adapter->setSlowConnect(true);
    proxy->playUrl(u"http://slow/1");
    ASSERT_TRUE(log.waitFor("state Connecting"));
    proxy->play();
    proxy->next();
    proxy->stop();
    adapter->setSlowConnect(false);
    drain();
    EXPECT_EQ(adapter->playCount(), 1);
    EXPECT_EQ(proxy->getState(), Player::Stopped);
}

TEST_F(ThreadedProxyTest, PlaysQueuedDuringAConnectRunInTurn) {
    adapter->setSlowConnect(true);
    proxy->playUrl(u"http://slow/1");
    ASSERT_TRUE(log.waitFor("state Connecting"));
    for (int i = 0; i < 3; ++i) proxy->play();
    adapter->setSlowConnect(false);
    adapter->release();
    drain();
    EXPECT_EQ(adapter->playCount(), 4);
    // Each later play first stopped the stream that played.
    EXPECT_EQ(adapter->stopCount(), 3);
    EXPECT_EQ(proxy->getState(), Player::Playing);
}

TEST_F(ThreadedProxyTest, StopThenPlayRunsBoth) {
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    proxy->stop();
    proxy->play();
    ASSERT_TRUE(log.waitFor("state Playing", 2));
    EXPECT_TRUE(log.waitFor("Stopping"));
}

TEST_F(ThreadedProxyTest, StopDropsAQueuedReconnect) {
    proxy->playUrl(u"http://live/1");
    ASSERT_TRUE(log.waitFor("state Playing"));
    proxy->hold(); // the worker is busy: the end of the stream stays queued
    adapter->endStream();
    proxy->stop();
    proxy->releaseHold();
    drain();
    EXPECT_EQ(adapter->playCount(), 1);
    for (const auto& l : log.lines()) EXPECT_NE(l, "Reconnecting");
}

TEST_F(ThreadedProxyTest, StopAfterTheWorkerTookACommandStopsItsConnect) {
    // The stop lands after the worker has taken the command but before its connect loop starts.
    const struct {
        const char* name;
        int32_t gateAt; // published by the command on the worker before its connect loop
        std::function<void(TestProxy&, ScriptedAdapter&)> command;
    } cases[] = {
        {"play while playing", Player::Action::Stopping, [](TestProxy& p, ScriptedAdapter&) { p.play(); }},
        {"live stream dropped", Player::Action::Reconnecting, [](TestProxy&, ScriptedAdapter& a) { a.endStream(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy->playUrl(u"http://live/1");
        ASSERT_TRUE(log.waitFor("state Playing"));
        const int plays = adapter->playCount();
        ActionGate gate(c.gateAt);
        proxy->ActionView::addObserver(&gate);
        c.command(*proxy, *adapter);
        ASSERT_TRUE(gate.waitReached());
        proxy->stop();
        gate.open();
        drain();
        proxy->ActionView::removeObserver(&gate);
        EXPECT_EQ(adapter->playCount(), plays);
        EXPECT_EQ(proxy->getState(), Player::Stopped);
        log.clear();
    }
}

// A stop before the worker has started the audio back end cancels the play queued behind it, not
// the back end's start: the next play finds a back end.
TEST_F(ThreadedProxyTest, AStopBeforeTheBackEndStartedKeepsItStarting) {
    proxy->shutdown();
    proxy.reset();
    adapter = nullptr;
    log.clear();
    proxy = std::make_unique<TestProxy>(setup());
    proxy->StateView::addObserver(&log);
    proxy->ActionView::addObserver(&log);
    proxy->hold(); // the worker is busy: both commands below stay queued
    proxy->initialize();
    proxy->playUrl(u"http://live/1");
    proxy->stop();
    proxy->releaseHold();
    drain();
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(log.waitFor("Initialized"));
    EXPECT_EQ(adapter->playCount(), 0);
    proxy->play();
    EXPECT_TRUE(log.waitFor("state Playing"));
}

TEST_F(ThreadedProxyTest, QuickCallsDoNotWaitForTheWorker) {
    adapter->setSlowConnect(true);
    proxy->playUrl(u"http://slow/1");
    ASSERT_TRUE(log.waitFor("state Connecting"));
    EXPECT_EQ(proxy->getState(), Player::Connecting);
    proxy->setVolume(0.3);
    EXPECT_DOUBLE_EQ(adapter->volume(), 0.3);
    proxy->mute();
    EXPECT_TRUE(proxy->isMuted());
    EXPECT_DOUBLE_EQ(proxy->getVolume(), 0.3);
    EXPECT_EQ(proxy->getPosition(), -1.0);
    adapter->release();
}

} // namespace
