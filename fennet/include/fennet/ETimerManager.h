#pragma once
// Process-wide timer service. Callbacks run on the service's own thread, outside its lock, so a
// target may set or kill timers from inside onTimer. Periodic timers fire at once, then every
// interval.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace fennet {

class ETimerTarget {
public:
    virtual ~ETimerTarget() = default;
    // Called on the timer thread. Work for a user interface must be passed to its own thread.
    virtual void onTimer(int32_t timerId) = 0;
};

class ETimerManager {
public:
    static ETimerManager& instance();
    ~ETimerManager();

    // False for a second periodic timer with the same target and id.
    bool setTimer(ETimerTarget* target, int32_t timerId, uint32_t intervalMs, bool periodic);
    // Removes the first timer of this target with this id. When called from another thread than
    // the timer thread, it returns only after a callback of that timer already under way has
    // finished, so the target may be destroyed afterwards.
    void killTimer(ETimerTarget* target, int32_t timerId);

private:
    ETimerManager();
    void loop();

    struct Record {
        ETimerTarget* target;
        int32_t timerId;
        uint32_t intervalMs;
        bool periodic;
        std::chrono::steady_clock::time_point due;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable callbackDone_;
    std::map<uint32_t, Record> records_;
    uint32_t nextSequence_ = 0;
    uint32_t firing_ = 0;        // sequence number of the callback under way
    bool firingActive_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace fennet
