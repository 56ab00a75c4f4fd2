#include "fennet/ETimerManager.h"

#include <algorithm>
#include <system_error>

namespace fennet {

namespace {
// Due time of a periodic timer with interval 0 after its one call.
constexpr auto kNever = std::chrono::steady_clock::time_point::max();
} // namespace

ETimerManager& ETimerManager::instance() {
    // Never freed, only shut down: timer targets that outlive it at exit may still kill timers.
    static ETimerManager* manager = new ETimerManager;
    static struct AtExit {
        ~AtExit() { manager->shutdown(); }
    } atExit;
    return *manager;
}

ETimerManager::ETimerManager() {
    try {
        thread_ = std::thread(&ETimerManager::loop, this);
        threadId_ = thread_.get_id();
    } catch (const std::system_error&) {
        quit_ = true; // setTimer refuses every timer without the thread
    }
}

ETimerManager::~ETimerManager() { shutdown(); }

void ETimerManager::shutdown() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
        records_.clear();
    }
    changed_.notify_all();
    if (!thread_.joinable()) return;
    if (threadId_ == std::this_thread::get_id()) thread_.detach(); // exit() from inside onTimer
    else thread_.join();
}

bool ETimerManager::setTimer(ETimerTarget* target, int32_t timerId, uint32_t intervalMs, bool periodic) {
    if (!target) return false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (quit_) return false;
        if (periodic)
            for (const auto& [sequence, record] : records_)
                if (record.target == target && record.timerId == timerId) return false;
        records_.emplace(nextSequence_++, Record{target, timerId, intervalMs, periodic, Clock::now()});
    }
    changed_.notify_all();
    return true;
}

void ETimerManager::killTimer(ETimerTarget* target, int32_t timerId) {
    if (!target) return;
    std::unique_lock<std::mutex> guard(mutex_);
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (it->second.target == target && it->second.timerId == timerId) {
            records_.erase(it);
            break;
        }
    }
    // A one-shot timer has no record while its callback runs, so the callback is matched by target
    // and id rather than by record.
    if (threadId_ == std::this_thread::get_id()) return;
    callbackDone_.wait(guard, [&] { return firingTarget_ != target || firingId_ != timerId; });
}

void ETimerManager::loop() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (!quit_) {
        auto next = records_.end();
        for (auto it = records_.begin(); it != records_.end(); ++it)
            if (it->second.due != kNever && (next == records_.end() || it->second.due < next->second.due))
                next = it;
        if (next == records_.end()) {
            changed_.wait(guard);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (next->second.due > now) {
            const Clock::time_point due = next->second.due; // the record may go while we wait
            changed_.wait_until(guard, due);
            continue;
        }
        Record& record = next->second;
        firingTarget_ = record.target;
        firingId_ = record.timerId;
        if (!record.periodic) {
            records_.erase(next);
        } else if (record.intervalMs == 0) {
            record.due = kNever;
        } else {
            // A late callback does not cause a burst of catch-up calls.
            record.due = std::max(record.due + std::chrono::milliseconds(record.intervalMs), now);
        }
        ETimerTarget* target = firingTarget_;
        const int32_t id = firingId_;
        guard.unlock();
        target->onTimer(id);
        guard.lock();
        firingTarget_ = nullptr;
        callbackDone_.notify_all();
    }
}

} // namespace fennet
