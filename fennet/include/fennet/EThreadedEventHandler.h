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
    // A derived class must call start() once its own members are constructed (the worker may call
    // handleEvent at once).
    EThreadedEventHandler() = default;
    ~EThreadedEventHandler() override = default;

    int run() final;
    virtual int32_t handleEvent(int32_t id, int32_t param) = 0;

    // Any thread; never blocks beyond the queue lock. Always true.
    bool postEvent(int32_t id, int32_t param);
    // Drops every pending event; one being handled is not affected.
    void clearEvents();

protected:
    bool start();

private:
    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int32_t, int32_t>> queue_;
};

} // namespace fennet
