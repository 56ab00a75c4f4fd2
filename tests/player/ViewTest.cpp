#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "player/ActionView.h"
#include "player/StateView.h"

using namespace Player;

namespace {

struct StateCounter : StateObserver {
    void onStateChanged(State state) override {
        ++calls;
        last = state;
    }
    std::atomic<int> calls{0};
    std::atomic<State> last{Stopped};
};

TEST(StateView, NotifiesEachChangeOnceAndEqualStatesNever) {
    StateView view;
    EXPECT_EQ(view.state(), Stopped);
    StateCounter twice, once;
    view.addObserver(&twice);
    view.addObserver(&twice); // registered twice: called twice
    view.addObserver(&once);
    view.setState(Stopped);
    EXPECT_EQ(once.calls, 0);
    view.setState(Connecting);
    view.setState(Connecting);
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(twice.calls, 2);
    view.removeObserver(&twice); // one removal takes both registrations
    view.setState(Playing);
    EXPECT_EQ(twice.calls, 2);
    EXPECT_EQ(once.calls, 2);
    EXPECT_EQ(once.last, Playing);
}

TEST(StateView, RacingSettersOfTheSameStateNotifyOnce) {
    StateView view;
    StateCounter counter;
    view.addObserver(&counter);
    for (int round = 1; round <= 200; ++round) {
        std::atomic<bool> go{false};
        auto setter = [&] {
            while (!go) std::this_thread::yield();
            view.setState(round % 2 ? Playing : Stopped);
        };
        std::thread a(setter), b(setter);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(counter.calls, round);
    }
}

struct ActionCounter : ActionObserver {
    void onAction(ActionEvent event) override {
        ++calls;
        event.text += u"changed"; // each observer has its own copy
    }
    std::atomic<int> calls{0};
};

TEST(ActionView, ObserversMayComeAndGoWhileAnotherThreadPublishes) {
    ActionView view;
    ActionCounter steady;
    view.addObserver(&steady);
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        for (int i = 0; i < 2000; ++i) view.notify(Action::Message, u"text");
        done = true;
    });
    std::vector<ActionCounter> passing(8);
    while (!done) {
        for (auto& p : passing) view.addObserver(&p);
        for (auto& p : passing) view.removeObserver(&p);
    }
    publisher.join();
    EXPECT_EQ(steady.calls, 2000); // the list was never corrupted under the publisher
}

} // namespace
