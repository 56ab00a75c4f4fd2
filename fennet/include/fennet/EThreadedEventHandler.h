#pragma once
// A worker thread serving a first-in first-out queue of (event id, parameter) pairs. The worker
// starts at construction and ends when handleEvent returns -1. handleEvent runs on the worker thread
// without the queue lock held.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "fennet/EThreadingTarget.h"

namespace fennet {

class EThreadedEventHandler : public EThreadingTarget {
public:
    // A derived class must call start() at the end of its constructor, once its own members exist
    // (the worker may call handleEvent at once).
    EThreadedEventHandler() = default;
    // The owner ends the worker first: post the event that handleEvent answers with -1, then
    // waitForExit().
    ~EThreadedEventHandler() override = default;

    int run() final;
    // Worker thread, no lock held. Events come one at a time in posting order; -1 ends the loop
    // (events still queued stay unhandled).
    virtual int32_t handleEvent(int32_t id, int32_t param) = 0;

    // Any thread; never blocks beyond the queue lock. Always true.
    bool postEvent(int32_t id, int32_t param);
    // Drops every pending event; one being handled is not affected.
    void clearEvents();

protected:
    // False when the worker already runs or no thread can be created.
    bool start();

private:
    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int32_t, int32_t>> queue_;
};

} // namespace fennet
