#include "player/StateView.h"

namespace Player {

void StateView::setState(State state) {
    if (state_.load(std::memory_order_acquire) == state) return;
    fennet::ELock guard(lock_);
    // Again under the lock: two threads setting the same new state notify it once.
    if (state_.load(std::memory_order_acquire) == state) return;
    state_.store(state, std::memory_order_release);
    observers_.notify([state](StateObserver& observer) { observer.onStateChanged(state); });
}

void StateView::addObserver(StateObserver* observer) { observers_.add(observer); }

void StateView::removeObserver(StateObserver* observer) { observers_.remove(observer); }

} // namespace Player
