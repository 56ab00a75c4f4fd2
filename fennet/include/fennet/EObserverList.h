#pragma once
// An ordered list of observers, not owned, in registration order (an observer registered twice is
// called twice). Any thread may add and remove, also from inside a notification.
//
// - notify calls, on the calling thread and with the list's recursive lock held, every observer
//   that was registered when it began, in order. One removed during the walk (by itself, by
//   another observer, or by another thread) is not called after its removal; one added during the
//   walk is first called by the next notification.
// - remove drops every registration. Because it takes the lock, once it returns no notification
//   on any thread calls the observer again; from inside a notification on the same thread it
//   returns at once.
// An observer runs with the lock held, so it must not wait for a thread that changes or notifies
// this list.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "fennet/ECriticalSection.h"

namespace fennet {

template <typename Observer>
class EObserverList {
public:
    void add(Observer* observer) {
        if (!observer) return;
        ELock guard(lock_);
        observers_.push_back(observer);
    }

    void remove(Observer* observer) {
        ELock guard(lock_);
        if (walks_ > 0) {
            // A walk is running on this thread: keep the positions it counts on.
            std::replace(observers_.begin(), observers_.end(), observer, static_cast<Observer*>(nullptr));
        } else {
            std::erase(observers_, observer);
        }
    }

    void clear() {
        ELock guard(lock_);
        if (walks_ > 0) {
            std::fill(observers_.begin(), observers_.end(), nullptr);
        } else {
            observers_.clear();
        }
    }

    // Calls call(observer&) for each observer as described above.
    template <typename Call>
    void notify(Call&& call) {
        ELock guard(lock_);
        ++walks_;
        const size_t count = observers_.size();
        for (size_t i = 0; i < count; ++i)
            if (Observer* observer = observers_[i]) call(*observer);
        if (--walks_ == 0) std::erase(observers_, nullptr);
    }

    // The observers registered now, in order (for a caller that walks them without the lock).
    std::vector<Observer*> snapshot() const {
        ELock guard(lock_);
        std::vector<Observer*> out;
        for (Observer* observer : observers_)
            if (observer) out.push_back(observer);
        return out;
    }

private:
    mutable ECriticalSection lock_;
    std::vector<Observer*> observers_; // null where an observer was removed during a walk
    int walks_ = 0;                    // notifications running (all on the lock's owner)
};

} // namespace fennet
