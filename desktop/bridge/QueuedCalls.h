#pragma once
// Calls handed from any thread to the thread this object lives in, run there in the order posted.
// The calls pass through a list under our own lock (so thread checkers see the hand-over), and a
// ThreadWake rouses the event loop. A call may spin a nested event loop (a modal box): later calls
// then run from inside it, still in order.
//
// Threads: construct and destroy on the thread that runs the calls; post() from any. Calls not yet
// run when it goes are dropped.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class ThreadWake;

class QueuedCalls {
public:
    QueuedCalls();
    ~QueuedCalls();
    QueuedCalls(const QueuedCalls&) = delete;
    QueuedCalls& operator=(const QueuedCalls&) = delete;

    // Any thread; never blocks on the running thread.
    void post(std::function<void()> call);

private:
    // Runs every posted call. Owning thread, from the wake-up.
    void runPending();

    std::mutex lock_; // guards pending_ and wakePosted_; a leaf lock
    std::deque<std::function<void()>> pending_;
    bool wakePosted_ = false;
    std::unique_ptr<ThreadWake> wake_;
};
