// Every observer list of the core (the state and action views the adapter, the player and the proxy
// publish through, the metadata manager's, the recorder manager's and the list type itself) keeps
// the same promises: an observer added during a notification is first called by the next one, one
// that removes itself or is removed by another is not called after its removal while the others
// all are, and once remove returns on another thread the observer is never called again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/RavluneCore.h"
#include "fennet/EConfig.h"
#include "fennet/EObserverList.h"
#include "meta/MetaManager.h"
#include "meta/StreamType.h"
#include "player/ActionView.h"
#include "player/StateView.h"
#include "recorder/RecorderManager.h"
#include "support/WaitUntil.h"

namespace {

// An observer of every kind; each call is counted and may run the test's action.
struct Probe : Player::StateObserver, Player::ActionObserver, MetaObserver, RecorderObserver {
    std::atomic<int> calls{0};
    std::function<void()> onCall;

    void hit() {
        ++calls;
        if (onCall) onCall();
    }
    void onStateChanged(Player::State) override { hit(); }
    void onAction(Player::ActionEvent) override { hit(); }
    void metaChanged(int32_t) override { hit(); }
    void recorderChanged(int32_t) override { hit(); }
};

// One list under test: register, remove, and raise one event that reaches every registered probe
// once.
class Subject {
public:
    virtual ~Subject() = default;
    virtual void add(Probe& probe) = 0;
    virtual void remove(Probe& probe) = 0;
    virtual void notify() = 0;
};

class ListSubject : public Subject {
public:
    void add(Probe& probe) override { list_.add(&probe); }
    void remove(Probe& probe) override { list_.remove(&probe); }
    void notify() override {
        list_.notify([](Probe& probe) { probe.hit(); });
    }

private:
    fennet::EObserverList<Probe> list_;
};

class StateSubject : public Subject {
public:
    void add(Probe& probe) override { view_.addObserver(&probe); }
    void remove(Probe& probe) override { view_.removeObserver(&probe); }
    void notify() override { view_.setState(view_.state() == Player::Playing ? Player::Stopped : Player::Playing); }

private:
    Player::StateView view_;
};

class ActionSubject : public Subject {
public:
    void add(Probe& probe) override { view_.addObserver(&probe); }
    void remove(Probe& probe) override { view_.removeObserver(&probe); }
    void notify() override { view_.notify(Player::Action::Message, u"text"); }

private:
    Player::ActionView view_;
};

class MetaSubject : public Subject {
public:
    void add(Probe& probe) override { meta_.addObserver(&probe); }
    void remove(Probe& probe) override { meta_.removeObserver(&probe); }
    void notify() override { meta_.setTrackTitle(fennet::EString::fromUtf8("title " + std::to_string(++n_))); }

private:
    MetaManager meta_;
    int n_ = 0;
};

// A recorder with an MP3 stream playing: switching recording off tells the observers the writer
// is ready, once per switch.
class RecorderSubject : public Subject {
public:
    RecorderSubject() {
        RavluneCore::setDefaults(settings_);
        meta_.setStreamType(StreamType::Mp3);
        recorder_ = std::make_unique<RecorderManager>(settings_, meta_, u"libmissing-lame.so");
        recorder_->onStateChanged(Player::Connecting);
        recorder_->onStateChanged(Player::Playing);
    }
    void add(Probe& probe) override { recorder_->addObserver(&probe); }
    void remove(Probe& probe) override { recorder_->removeObserver(&probe); }
    void notify() override { recorder_->setRecording(false); }

private:
    fennet::EConfig settings_;
    MetaManager meta_;
    std::unique_ptr<RecorderManager> recorder_;
};

std::unique_ptr<Subject> makeSubject(const std::string& name) {
    if (name == "EObserverList") return std::make_unique<ListSubject>();
    if (name == "StateView") return std::make_unique<StateSubject>();
    if (name == "ActionView") return std::make_unique<ActionSubject>();
    if (name == "MetaManager") return std::make_unique<MetaSubject>();
    return std::make_unique<RecorderSubject>();
}

class ObserverListTest : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<Subject> subject = makeSubject(GetParam());
};

TEST_P(ObserverListTest, RaisesToEachRegistrationInOrder) {
    Probe first, twice;
    std::string order;
    first.onCall = [&] { order += "f"; };
    twice.onCall = [&] { order += "t"; };
    subject->add(first);
    subject->add(twice);
    subject->add(twice);
    subject->notify();
    EXPECT_EQ(order, "ftt");
    subject->remove(twice); // every registration
    subject->notify();
    EXPECT_EQ(order, "fttf");
}

TEST_P(ObserverListTest, AddedDuringANotificationIsCalledFromTheNext) {
    Probe adder, added;
    adder.onCall = [&] {
        if (adder.calls == 1) subject->add(added);
    };
    subject->add(adder);
    subject->notify();
    EXPECT_EQ(added.calls, 0);
    subject->notify();
    EXPECT_EQ(adder.calls, 2);
    EXPECT_EQ(added.calls, 1);
}

TEST_P(ObserverListTest, RemovingItselfSkipsNobody) {
    Probe leaver, next, last;
    leaver.onCall = [&] { subject->remove(leaver); };
    subject->add(leaver);
    subject->add(next);
    subject->add(last);
    subject->notify();
    EXPECT_EQ(next.calls, 1);
    EXPECT_EQ(last.calls, 1);
    subject->notify();
    EXPECT_EQ(leaver.calls, 1);
    EXPECT_EQ(next.calls, 2);
    EXPECT_EQ(last.calls, 2);
}

TEST_P(ObserverListTest, RemovingAnotherStopsItAndSkipsNobody) {
    Probe remover, removed, last;
    remover.onCall = [&] { subject->remove(removed); };
    subject->add(remover);
    subject->add(removed);
    subject->add(last);
    subject->notify();
    EXPECT_EQ(removed.calls, 0); // removed before its turn
    EXPECT_EQ(last.calls, 1);
    subject->notify();
    EXPECT_EQ(remover.calls, 2);
    EXPECT_EQ(last.calls, 2);
}

TEST_P(ObserverListTest, RemovedFromAnotherThreadIsNeverCalledAfterRemoveReturns) {
    Probe slow, target;
    std::atomic<bool> inside{false}, removing{false}, removed{false};
    std::atomic<int> callsAfterRemove{0};
    slow.onCall = [&] {
        inside = true;
        // Give the other thread's remove the chance to run while this notification is under way.
        testsupport::waitUntil([&] { return removing.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    target.onCall = [&] {
        if (removed) ++callsAfterRemove;
    };
    subject->add(slow);
    subject->add(target);
    std::thread remover([&] {
        testsupport::waitUntil([&] { return inside.load(); });
        removing = true;
        subject->remove(target);
        removed = true;
    });
    subject->notify();
    remover.join();
    subject->notify();
    EXPECT_EQ(callsAfterRemove, 0);
    EXPECT_LE(target.calls, 1);
    EXPECT_EQ(slow.calls, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryList, ObserverListTest,
                         ::testing::Values("EObserverList", "StateView", "ActionView", "MetaManager", "RecorderManager"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

} // namespace
