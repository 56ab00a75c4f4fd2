// The bridge hands the core's events to the window thread in the order they were notified, and
// neither Stop nor closing the window waits on a thread that is notifying under the state lock.
#include <QCoreApplication>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DesktopFixture.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderManager.h"

using namespace desktoptest;

namespace {

// Ends the process with a message if the scope is not left in time: a deadlock fails loudly
// instead of hanging the suite.
class Watchdog {
public:
    // Aborts when `seconds` pass without a call of progress(); a slow machine only slows the rounds.
    explicit Watchdog(int seconds) : thread_([this, seconds] {
        std::unique_lock lock(lock_);
        for (;;) {
            const int seen = rounds_;
            if (!done_.wait_for(lock, std::chrono::seconds(seconds), [&] { return finished_ || rounds_ != seen; })) {
                std::fprintf(stderr, "watchdog: no progress for %d s, deadlock\n", seconds);
                std::abort();
            }
            if (finished_) return;
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard guard(lock_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    void progress() {
        {
            std::lock_guard guard(lock_);
            ++rounds_;
        }
        done_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    int rounds_ = 0;
    std::thread thread_;
};

TEST(Bridge, EventsArriveOnTheWindowThreadInNotifiedOrder) {
    // The player is the core's (it may announce itself meanwhile: only the test's own actions,
    // marked "n", count); metadata and recorder are the test's own.
    RavluneCore& core = testCore();
    MetaManager meta;
    RecorderManager recorder(core.settings(), meta, u"libmp3lame-missing-for-tests.so");
    CoreBridge bridge(core.player(), meta, recorder);
    std::vector<std::string> seen;
    const auto mainThread = std::this_thread::get_id();
    bool offThread = false;
    QObject::connect(&bridge, &CoreBridge::stateChanged, [&](int s) {
        offThread |= std::this_thread::get_id() != mainThread;
        seen.push_back("s" + std::to_string(s));
    });
    QObject::connect(&bridge, &CoreBridge::actionArrived, [&](int a, const QString& text) {
        if (text.startsWith(u'n')) seen.push_back("a" + std::to_string(a) + text.toStdString());
    });
    QObject::connect(&bridge, &CoreBridge::metaEvent, [&](int e) { seen.push_back("m" + std::to_string(e)); });
    QObject::connect(&bridge, &CoreBridge::recorderEvent, [&](int e) { seen.push_back("r" + std::to_string(e)); });
    std::vector<std::string> expected;
    std::thread notifier([&] {
        for (int i = 0; i < 200; ++i) {
            bridge.onStateChanged(static_cast<Player::State>(i % 6));
            bridge.onAction({Player::Action::Message, fennet::EString::fromUtf8("n" + std::to_string(i))});
            bridge.metaChanged(i % 3);
            bridge.recorderChanged(i % 3);
        }
    });
    for (int i = 0; i < 200; ++i) {
        expected.push_back("s" + std::to_string(i % 6));
        expected.push_back("a5n" + std::to_string(i));
        expected.push_back("m" + std::to_string(i % 3));
        expected.push_back("r" + std::to_string(i % 3));
    }
    notifier.join();
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(offThread);
}

// Another thread keeps changing the player's state (each change notifies under the state lock)
// while the window thread presses Stop, builds windows and shuts them down again.
TEST(Bridge, StopAndShutdownWhileStatesChangeNeverDeadlock) {
    RavluneCore& core = testCore();
    Player::ControlInterface& player = core.player();
    RecordingDialogs dialogs;
    RecordingLauncher launcher;
    core.settings().setBool(u"General/DisablePopups", true);
    Watchdog watchdog(60);
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread changer([&] {
        constexpr Player::State cycle[] = {Player::Connecting, Player::Buffering, Player::Playing,
                                          Player::Buffering, Player::Playing, Player::Stopped};
        for (size_t i = 0; !done.load(); ++i) {
            player.setState(cycle[i % std::size(cycle)]);
            changes.fetch_add(1);
            // Paced, so the window thread (which rebuilds its menus per change) keeps up.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 60; ++round) {
        auto bridge = std::make_unique<CoreBridge>(player, MetaManager::instance(), core.recorderManager());
        auto window = std::make_unique<UI::MainWindow>(core, MetaManager::instance(), *bridge, dialogs, launcher);
        window->showWindow();
        const int before = changes.load();
        pumpUntil([&] { return changes.load() > before + 50; }, 5000);
        window->onCommand(UI::Command::Stop);
        QCoreApplication::processEvents();
        window->onCommand(UI::Command::Play);
        window.reset();
        bridge.reset();
        watchdog.progress();
    }
    done = true;
    changer.join();
    player.setState(Player::Stopped);
    EXPECT_GT(changes.load(), 60);
}

} // namespace
