#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fennet/EThreadedEventHandler.h"
#include "fennet/ETimerManager.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 20s; // generous: only a hang should ever reach it

// A latch the test opens; waiting on it never ends by itself before kPatience.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> guard(mutex_);
        return cv_.wait_for(guard, kPatience, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

bool eventually(const std::function<bool()>& condition) {
    return testsupport::waitUntil(condition, static_cast<int>(std::chrono::milliseconds(kPatience).count()), 1);
}

constexpr int32_t kBlock = 1; // waits on the gate
constexpr int32_t kQuit = 99; // answered with -1

class Handler : public fennet::EThreadedEventHandler {
public:
    Handler() { start(); }
    ~Handler() override {
        postEvent(kQuit, 0);
        waitForExit();
    }
    int32_t handleEvent(int32_t id, int32_t param) override {
        if (id == kBlock) {
            entered.open();
            gate.wait();
        }
        std::lock_guard<std::mutex> guard(mutex_);
        handled_.emplace_back(id, param);
        return id == kQuit ? -1 : 0;
    }
    std::vector<std::pair<int32_t, int32_t>> handled() {
        std::lock_guard<std::mutex> guard(mutex_);
        return handled_;
    }
    size_t count() { return handled().size(); }

    Gate entered, gate;

private:
    std::mutex mutex_;
    std::vector<std::pair<int32_t, int32_t>> handled_;
};

using Events = std::vector<std::pair<int32_t, int32_t>>;

} // namespace

TEST(ThreadTest, EventsPostedWhileBusyAreHandledInOrder) {
    Handler handler;
    handler.postEvent(kBlock, 0);
    ASSERT_TRUE(handler.entered.wait());
    std::thread poster([&] {
        for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(handler.postEvent(10 + i, i));
    });
    poster.join();
    handler.gate.open();
    ASSERT_TRUE(eventually([&] { return handler.count() == 4; }));
    EXPECT_EQ(handler.handled(), (Events{{kBlock, 0}, {10, 0}, {11, 1}, {12, 2}}));
}

TEST(ThreadTest, ManyPostersLoseNothing) {
    Handler handler;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) handler.postEvent(t + 10, i);
        });
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(eventually([&] { return handler.count() == 2000; }));
    // Each poster's events keep their order.
    std::vector<int> next(4, 0);
    for (auto [id, param] : handler.handled()) EXPECT_EQ(param, next[static_cast<size_t>(id - 10)]++);
}

TEST(ThreadTest, ClearEventsDropsOnlyPendingOnes) {
    Handler handler;
    handler.postEvent(kBlock, 0);
    ASSERT_TRUE(handler.entered.wait());
    handler.postEvent(20, 0);
    handler.postEvent(21, 0);
    handler.clearEvents();
    handler.postEvent(22, 0);
    handler.gate.open();
    ASSERT_TRUE(eventually([&] { return handler.count() == 2; }));
    EXPECT_EQ(handler.handled(), (Events{{kBlock, 0}, {22, 0}}));
}

TEST(ThreadTest, MinusOneEndsTheWorker) {
    auto handler = std::make_unique<Handler>();
    handler->postEvent(kBlock, 0);
    handler->postEvent(kQuit, 0);
    handler->postEvent(30, 0); // after the end: never handled
    handler->gate.open();
    handler->waitForExit(); // false when the worker has ended before we could wait
    EXPECT_FALSE(handler->isRunning());
    EXPECT_FALSE(handler->waitForExit());
    EXPECT_EQ(handler->handled(), (Events{{kBlock, 0}, {kQuit, 0}}));
}

namespace {

class GatedTarget : public fennet::EThreadingTarget {
public:
    int run() override {
        ++runs;
        gate.wait();
        return 0;
    }
    Gate gate;
    std::atomic<int> runs{0};
};

} // namespace

TEST(ThreadTest, RunningTargetCannotBeStartedTwice) {
    GatedTarget target;
    EXPECT_FALSE(target.waitForExit());
    ASSERT_TRUE(fennet::startThread(&target));
    EXPECT_TRUE(target.isRunning());
    EXPECT_FALSE(fennet::startThread(&target));

    // Every waiter returns once the body has ended (or at once, if it came too late to wait).
    std::atomic<int> sawEnd{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            target.waitForExit();
            if (!target.isRunning()) ++sawEnd;
        });
    std::this_thread::sleep_for(20ms); // most likely all are waiting by now; not relied upon
    target.gate.open();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(sawEnd, 3);
    EXPECT_EQ(target.runs, 1);

    // An ended target can run again (its gate is open now, so it may end before we wait).
    ASSERT_TRUE(fennet::startThread(&target));
    target.waitForExit();
    EXPECT_FALSE(target.isRunning());
    EXPECT_EQ(target.runs, 2);
}

TEST(ThreadTest, TargetMayBeDeletedAsSoonAsItsThreadEnds) {
    // The ending thread must not touch the target after waking its waiters (the sanitizer runs
    // catch it); waitForExit may also come too late to wait and return false.
    for (int i = 0; i < 20; ++i) {
        auto target = std::make_unique<GatedTarget>();
        ASSERT_TRUE(fennet::startThread(target.get()));
        target->gate.open();
        target->waitForExit();
        EXPECT_FALSE(target->isRunning());
        target.reset();
    }
}

namespace {

class CountingTimer : public fennet::ETimerTarget {
public:
    void onTimer(int32_t timerId) override {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(timerId);
        if (onCall) onCall(timerId);
    }
    size_t count(int32_t timerId) {
        std::lock_guard<std::mutex> guard(mutex_);
        size_t n = 0;
        for (int32_t id : calls_) n += id == timerId;
        return n;
    }
    std::function<void(int32_t)> onCall; // set before the first timer

private:
    std::mutex mutex_;
    std::vector<int32_t> calls_;
};

constexpr uint32_t kHour = 3600 * 1000;

} // namespace

TEST(ThreadTest, PeriodicTimerFiresAtOnceThenRepeats) {
    auto& timers = fennet::ETimerManager::instance();
    CountingTimer slow, fast;
    ASSERT_TRUE(timers.setTimer(&slow, 1, kHour, true));
    EXPECT_TRUE(eventually([&] { return slow.count(1) == 1; })); // long before an hour
    ASSERT_TRUE(timers.setTimer(&fast, 2, 5, true));
    EXPECT_TRUE(eventually([&] { return fast.count(2) >= 3; }));
    timers.killTimer(&slow, 1);
    timers.killTimer(&fast, 2);
    size_t after = fast.count(2);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(fast.count(2), after);
}

TEST(ThreadTest, DuplicatePeriodicTimersAreRefused) {
    auto& timers = fennet::ETimerManager::instance();
    CountingTimer target, other;
    EXPECT_TRUE(timers.setTimer(&target, 1, kHour, true));
    EXPECT_FALSE(timers.setTimer(&target, 1, kHour, true));
    EXPECT_TRUE(timers.setTimer(&other, 1, kHour, true)); // another target
    EXPECT_TRUE(timers.setTimer(&target, 2, kHour, true)); // another id
    EXPECT_TRUE(timers.setTimer(&target, 3, 1, false));
    EXPECT_TRUE(timers.setTimer(&target, 3, 1, false));
    EXPECT_TRUE(eventually([&] { return target.count(3) == 2; }));
    timers.killTimer(&target, 1);
    EXPECT_TRUE(timers.setTimer(&target, 1, kHour, true)); // free again once killed
    timers.killTimer(&target, 1);
    timers.killTimer(&target, 2);
    timers.killTimer(&other, 1);
    // Unknown timers: nothing happens.
    timers.killTimer(&target, 12345);
    timers.killTimer(nullptr, 1);
    EXPECT_FALSE(timers.setTimer(nullptr, 1, 1, false));
}

TEST(ThreadTest, KillTimerWaitsForTheCallbackUnderWay) {
    auto& timers = fennet::ETimerManager::instance();
    for (bool periodic : {true, false}) {
        CountingTimer target;
        Gate entered;
        std::atomic<bool> finished{false};
        target.onCall = [&](int32_t) {
            entered.open();
            std::this_thread::sleep_for(100ms); // a kill that does not wait would return meanwhile
            finished = true;
        };
        ASSERT_TRUE(timers.setTimer(&target, 7, kHour, periodic));
        ASSERT_TRUE(entered.wait());
        timers.killTimer(&target, 7);
        EXPECT_TRUE(finished) << "periodic " << periodic;
    }
}

TEST(ThreadTest, CallbacksMaySetAndKillTimers) {
    auto& timers = fennet::ETimerManager::instance();
    CountingTimer target;
    target.onCall = [&](int32_t id) {
        if (id == 1) {
            timers.killTimer(&target, 1); // its own timer: must not wait for itself
            timers.setTimer(&target, 2, kHour, false);
        }
    };
    ASSERT_TRUE(timers.setTimer(&target, 1, 1, true));
    EXPECT_TRUE(eventually([&] { return target.count(2) == 1; }));
    EXPECT_EQ(target.count(1), 1u);
    timers.killTimer(&target, 2);
}
