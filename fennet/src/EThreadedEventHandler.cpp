#include "fennet/EThreadedEventHandler.h"

namespace fennet {

bool EThreadedEventHandler::start() { return startThread(this); }

int EThreadedEventHandler::run() {
    for (;;) {
        std::pair<int32_t, int32_t> event;
        {
            std::unique_lock<std::mutex> guard(queueMutex_);
            // The predicate is checked under the lock, so a post made just before waiting is seen.
            wake_.wait(guard, [this] { return !queue_.empty(); });
            event = queue_.front();
            queue_.pop_front();
        }
        if (handleEvent(event.first, event.second) == -1) return -1;
    }
}

bool EThreadedEventHandler::postEvent(int32_t id, int32_t param) {
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queue_.emplace_back(id, param);
    }
    wake_.notify_one();
    return true;
}

void EThreadedEventHandler::clearEvents() {
    std::lock_guard<std::mutex> guard(queueMutex_);
    queue_.clear();
}

} // namespace fennet
