#pragma once
#include <atomic>

#include "fennet/ECriticalSection.h"
#include "fennet/EObserverList.h"
#include "player/PlayerTypes.h"

namespace Player {

// Observable state. Observers are notified under the view's recursive lock, on the changing thread;
// setting the stored value again notifies nobody. Registration follows fennet::EObserverList (any
// thread, also from inside a notification; none after removeObserver returns).
class StateView {
public:
    virtual ~StateView() = default;
    void setState(State state);
    State state() const { return state_.load(std::memory_order_acquire); }
    void addObserver(StateObserver* observer);
    void removeObserver(StateObserver* observer);

private:
    std::atomic<State> state_{Stopped};
    fennet::ECriticalSection lock_; // orders the changes and their notifications
    fennet::EObserverList<StateObserver> observers_;
};

} // namespace Player
