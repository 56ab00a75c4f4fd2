#include "player/StateView.h"

#include <algorithm>

namespace Player {

void StateView::setState(State state) {
    if (state_.load(std::memory_order_acquire) == state) return;
    fennet::ELock guard(lock_);
    // Again under the lock: two threads setting the same new state notify it once.
    if (state_.load(std::memory_order_acquire) == state) return;
    state_.store(state, std::memory_order_release);
    // Index loop: an observer may add or remove observers from inside its callback.
    for (size_t i = 0; i < observers_.size(); ++i) observers_[i]->onStateChanged(state);
}

void StateView::addObserver(StateObserver* observer) {
    fennet::ELock guard(lock_);
    observers_.push_back(observer);
}

void StateView::removeObserver(StateObserver* observer) {
    fennet::ELock guard(lock_);
    std::erase(observers_, observer);
}

} // namespace Player
