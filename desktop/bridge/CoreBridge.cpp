#include "bridge/CoreBridge.h"

#include "bridge/QtText.h"
#include "meta/MetaManager.h"
#include "recorder/RecorderManager.h"

CoreBridge::CoreBridge(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder,
                       QObject* parent)
    : QObject(parent), player_(player), meta_(meta), recorder_(recorder) {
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
}

// A handler may run a modal question (which delivers later events from inside it) or destroy what
// listens: QueuedCalls emits one event at a time, with no lock held, in the order notified.
void CoreBridge::onAction(Player::ActionEvent event) {
    calls_.post([this, action = event.action, text = std::move(event.text)] { emit actionArrived(action, toQt(text)); });
}
void CoreBridge::onStateChanged(Player::State state) {
    calls_.post([this, state] { emit stateChanged(state); });
}
void CoreBridge::metaChanged(int32_t event) {
    calls_.post([this, event] { emit metaEvent(event); });
}
void CoreBridge::recorderChanged(int32_t event) {
    calls_.post([this, event] { emit recorderEvent(event); });
}

