#pragma once
#include <mutex>

namespace fennet {

// Recursive lock: the owning thread may enter again; every enter is matched by one leave.
class ECriticalSection {
public:
    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }
    // BasicLockable, so std::lock_guard / std::unique_lock work.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

using ELock = std::lock_guard<ECriticalSection>;

} // namespace fennet
