#include "bridge/QueuedCalls.h"

#include "bridge/ThreadWake.h"

QueuedCalls::QueuedCalls() : wake_(std::make_unique<ThreadWake>([this] { runPending(); })) {}

QueuedCalls::~QueuedCalls() = default;

void QueuedCalls::post(std::function<void()> call) {
    {
        std::lock_guard guard(lock_);
        pending_.push_back(std::move(call));
        if (wakePosted_) return;
        wakePosted_ = true;
    }
    // One wake-up for any number of calls; the calls themselves pass through pending_ only.
    wake_->wake();
}

void QueuedCalls::runPending() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(lock_);
            // Cleared at each take: a call posted while this one runs a nested loop wakes it.
            wakePosted_ = false;
            if (pending_.empty()) return;
            call = std::move(pending_.front());
            pending_.pop_front();
        }
        // One at a time, with no lock held: a call may post more, or run the loop that runs them.
        call();
    }
}
