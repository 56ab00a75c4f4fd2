#pragma once
// Process-wide timer service. Callbacks run on the service's own thread, outside its lock, so a
// target may set or kill timers from inside onTimer. Periodic timers fire at once, then every
// interval.

#include <chrono>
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
    // Created on first use. At exit the timer thread is stopped and every timer dropped; the service
    // itself stays usable (setTimer false, killTimer harmless) for objects destroyed after that.
    static ETimerManager& instance();
    ~ETimerManager();
    ETimerManager(const ETimerManager&) = delete;
    ETimerManager& operator=(const ETimerManager&) = delete;

    // Any thread, onTimer included; never blocks beyond the service's lock. The first call comes at
    // once, then (periodic) every intervalMs; a periodic timer with interval 0 fires once and stays
    // set until killed. False for a second periodic timer with the same target and id while one of
    // them is set, or when the timer thread could not be started.
    bool setTimer(ETimerTarget* target, int32_t timerId, uint32_t intervalMs, bool periodic);
    // Any thread. Removes the first timer of this target with this id; nothing when there is none.
    // Called from another thread than the timer thread, it returns only after a callback of this
    // target and id already under way has finished, so the target may be destroyed afterwards; the
    // caller must not hold a lock that such a callback takes. From inside onTimer it never waits.
    void killTimer(ETimerTarget* target, int32_t timerId);

private:
    ETimerManager();
    void loop();
    void shutdown();

    using Clock = std::chrono::steady_clock;
    struct Record {
        ETimerTarget* target;
        int32_t timerId;
        uint32_t intervalMs;
        bool periodic;
        Clock::time_point due;
    };
    std::mutex mutex_;
    std::condition_variable changed_;      // records or quit_ changed
    std::condition_variable callbackDone_; // a callback has returned
    std::map<uint32_t, Record> records_;   // by sequence number, so in order of creation
    uint32_t nextSequence_ = 0;
    ETimerTarget* firingTarget_ = nullptr; // the callback under way, if any
    int32_t firingId_ = 0;
    bool quit_ = false;                    // also set when the thread could not be started
    std::thread thread_;                   // joined by shutdown() alone
    std::thread::id threadId_;             // fixed before the service is published
};

} // namespace fennet
