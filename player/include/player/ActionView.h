#pragma once
#include "fennet/EObserverList.h"
#include "player/PlayerTypes.h"

namespace Player {

// Observable actions. A notification runs on the calling thread and holds the list's recursive lock
// (fennet::EObserverList), so a front end registering from another thread while the worker
// publishes waits instead of corrupting the list; an observer may (un)register from inside
// onAction, and none is called after removeObserver returns.
class ActionView {
public:
    virtual ~ActionView() = default;
    void notify(int32_t action, const fennet::EString& text = {});
    void addObserver(ActionObserver* observer);
    void removeObserver(ActionObserver* observer);

private:
    fennet::EObserverList<ActionObserver> observers_;
};

} // namespace Player
