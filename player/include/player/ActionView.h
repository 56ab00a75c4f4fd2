#pragma once
#include <vector>

#include "fennet/ECriticalSection.h"
#include "player/PlayerTypes.h"

namespace Player {

// Observable actions. A notification runs on the calling thread and holds the view's own recursive
// lock, so a front end registering from another thread while the worker publishes waits instead of
// corrupting the list; an observer may (un)register from inside onAction.
class ActionView {
public:
    virtual ~ActionView() = default;
    void notify(int32_t action, const fennet::EString& text = {});
    void addObserver(ActionObserver* observer);
    void removeObserver(ActionObserver* observer);

private:
    fennet::ECriticalSection lock_;
    std::vector<ActionObserver*> observers_;
};

} // namespace Player
