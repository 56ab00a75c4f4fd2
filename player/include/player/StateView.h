#pragma once
#include <atomic>
#include <vector>

#include "fennet/ECriticalSection.h"
#include "player/PlayerTypes.h"

namespace Player {

// Observable state. Observers are notified under the view's recursive lock, on the changing thread;
// setting the stored value again notifies nobody.
class StateView {
public:
    virtual ~StateView() = default;
    void setState(State state);
    State state() const { return state_.load(std::memory_order_acquire); }
    void addObserver(StateObserver* observer);
    void removeObserver(StateObserver* observer);

private:
    std::atomic<State> state_{Stopped};
    fennet::ECriticalSection lock_;
    std::vector<StateObserver*> observers_;
};

} // namespace Player
