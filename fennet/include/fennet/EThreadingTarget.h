#pragma once
// A thread body that others can start once at a time and wait for.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "fennet/ECriticalSection.h"

namespace fennet {

class EThreadingTarget {
public:
    EThreadingTarget() = default;
    EThreadingTarget(const EThreadingTarget&) = delete;
    EThreadingTarget& operator=(const EThreadingTarget&) = delete;
    // Wakes every waiter. The owner must make sure the thread has ended (waitForExit) first.
    virtual ~EThreadingTarget();

    // Thread body; the result is not read.
    virtual int run() = 0;

    // Any thread.
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    // Any thread but the target's own. Blocks, without time-out, until run() has returned (or the
    // target is destroyed), then true. False at once when no thread runs.
    bool waitForExit();

protected:
    // Guards the waiter list; derived classes may use it for their own state (the event queue).
    ECriticalSection lock_;

private:
    friend bool startThread(EThreadingTarget* target);
    friend void threadMain(EThreadingTarget* target);
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool woken = false;
    };
    void wakeWaiters();
    static void wake(const std::vector<std::shared_ptr<Waiter>>& waiters);
    std::atomic<bool> running_{false};
    std::vector<std::shared_ptr<Waiter>> waiters_;
};

// Any thread. Starts a new (detached) thread running target->run(). False when the target already
// has a running thread or the system refuses a thread. Once run() has returned, the thread clears
// the running flag, wakes the waiters and never touches the target again.
bool startThread(EThreadingTarget* target);

} // namespace fennet
