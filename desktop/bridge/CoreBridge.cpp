#include "bridge/CoreBridge.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include "bridge/QtText.h"
#include "meta/MetaManager.h"
#include "recorder/RecorderManager.h"

CoreBridge::CoreBridge(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder,
                       QObject* parent)
    : QObject(parent), player_(player), meta_(meta), recorder_(recorder) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ >= 0) {
        wakeNotifier_ = new QSocketNotifier(wake_, QSocketNotifier::Read, this);
        connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
            uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(wake_, &count, sizeof count);
            deliverPending();
        });
    }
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
    delete wakeNotifier_;
    if (wake_ >= 0) ::close(wake_);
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
    if (wake_ < 0) { // no eventfd to be had: Qt's own queue wakes the window thread instead
        QMetaObject::invokeMethod(this, &CoreBridge::deliverPending, Qt::QueuedConnection);
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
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
