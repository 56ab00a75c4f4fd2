#pragma once
#include <cstdint>

#include "fennet/EString.h"

namespace Player {

enum State : int32_t { Stopped = 0, Downloading = 1, Connecting = 2, Aborting = 3, Buffering = 4, Playing = 5 };

namespace Action {
enum Value : int32_t {
    Stopping = 1,
    Connecting = 2,
    Reconnecting = 3,
    RetrievingPlaylist = 4,
    Message = 5,
    AllFailed = 6,
    Initialized = 7,
    ShutDown = 8,
};
} // namespace Action

struct ActionEvent {
    int32_t action = 0;
    fennet::EString text;
};

class StateObserver {
public:
    virtual ~StateObserver() = default;
    // Called on the thread that changed the state, with the state locks of every lower layer held.
    virtual void onStateChanged(State state) = 0;
};

class ActionObserver {
public:
    virtual ~ActionObserver() = default;
    // Called on the thread that published the action; each observer gets its own copy.
    virtual void onAction(ActionEvent event) = 0;
};

} // namespace Player
