#pragma once
#include <cstdint>

// Told when what is playing changes. Called on the thread that made the change (the player's worker
// or an audio-library thread) with MetaManager's lock held: an observer may call the manager's
// getters (the lock is recursive) but must not wait for another thread that needs that lock.
class MetaObserver {
public:
    enum Event : int32_t {
        StationChanged = 0, // station title, station URL or source
        TrackChanged = 1,   // a new track title, or the current one announced again
        FormatChanged = 2,  // bit rate or stream type
    };

    virtual ~MetaObserver() = default;
    virtual void metaChanged(int32_t event) = 0;
};
