#include "bridge/CoreBridge.h"

#include "bridge/QtText.h"
#include "bridge/ThreadWake.h"
#include "meta/MetaManager.h"
#include "recorder/RecorderManager.h"

CoreBridge::CoreBridge(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder,
                       QObject* parent)
    : QObject(parent), player_(player), meta_(meta), recorder_(recorder) {
    wake_ = new ThreadWake([this] { deliverPending(); }, this);
    player_.ActionView::addObserver(this);
    player_.StateView::addObserver(this);
    meta_.addObserver(this);
    recorder_.addObserver(this);
}

CoreBridge::~CoreBridge() {
    recorder_.removeObserver(this);
    meta_.removeObserver(this);
    player_.StateView::removeObserver(this);
    player_.ActionView::removeObserver(this);
    delete wake_;
}

void CoreBridge::onAction(Player::ActionEvent event) {
    enqueue({Kind::Action, event.action, std::move(event.text)});
}
void CoreBridge::onStateChanged(Player::State state) { enqueue({Kind::State, state, {}}); }
void CoreBridge::metaChanged(int32_t event) { enqueue({Kind::Meta, event, {}}); }
void CoreBridge::recorderChanged(int32_t event) { enqueue({Kind::Recorder, event, {}}); }

void CoreBridge::enqueue(Event event) {
    {
        std::lock_guard guard(lock_);
        pending_.push_back(std::move(event));
        if (wakePosted_) return;
        wakePosted_ = true;
    }
    // One wake-up for any number of events; the events themselves pass through pending_ only.
    wake_->wake();
}

void CoreBridge::deliverPending() {
    for (;;) {
        Event event;
        {
            std::lock_guard guard(lock_);
            if (pending_.empty()) {
                wakePosted_ = false;
                return;
            }
            event = std::move(pending_.front());
            pending_.pop_front();
        }
        // A handler may run a modal question (which delivers later events from inside it) or
        // destroy what listens: emitting one event at a time, with no lock held, keeps the order.
        switch (event.kind) {
        case Kind::State: emit stateChanged(event.value); break;
        case Kind::Action: emit actionArrived(event.value, toQt(event.text)); break;
        case Kind::Meta: emit metaEvent(event.value); break;
        case Kind::Recorder: emit recorderEvent(event.value); break;
        }
    }
}
