#pragma once
#include <cstdint>

// Told what the recorder is doing. Called on the thread that caused the change (the player's
// worker, an engine thread, the front end's thread, the settings loader or the recorder's writer
// thread), in registration order, with no recorder lock held but its event lock (which keeps the
// events in order); the caller may hold the engine's state locks or the metadata manager's lock,
// so an observer only does short work or hands off, and must not wait for another thread.
class RecorderObserver {
public:
    enum Event : int32_t {
        NoWriter = 0,    // playback stopped: recording impossible until the next stream plays
        WriterReady = 1, // a writer is ready and no file is open
        FileOpened = 2,  // a new file was opened and is being written (again at every new file)
        // Opening, writing or closing a file failed: that file ends where it failed (what was
        // written stays), recording is switched off, and RecorderManager::lastFailure() tells
        // the reason and the file. Sent from the recorder's writer thread.
        Failed = 3,
    };

    virtual ~RecorderObserver() = default;
    virtual void recorderChanged(int32_t event) = 0;
};
