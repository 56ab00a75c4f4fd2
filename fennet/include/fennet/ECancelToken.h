#pragma once
// One way for a stop to reach every blocking operation. An ECancelSource hands out tokens; cancel()
// cancels every token handed out so far, while tokens taken afterwards are fresh. So work queued
// before a stop is stopped with it, and work queued after it runs. A blocking call waits on its
// token beside whatever it waits for (poll(), sleepFor), so a cancel ends every wait at once.
//
// Threads: any thread may take tokens, cancel and wait. A token may outlive its source.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

struct pollfd;

namespace fennet {

class ECancelToken {
public:
    // A token that is never cancelled.
    ECancelToken() = default;

    bool isCancelled() const;
    // Sleeps for the duration or until the token is cancelled; false when it was cancelled.
    bool sleepFor(std::chrono::milliseconds duration) const;
    // poll() on one descriptor that also ends when the token is cancelled: > 0 when the descriptor
    // is ready (its revents set), 0 after the time-out or a cancel (isCancelled tells which), < 0
    // on an error of poll (errno set; EINTR included).
    int poll(pollfd& target, int timeoutMs) const;

private:
    friend class ECancelSource;
    struct Generation;
    explicit ECancelToken(std::shared_ptr<const Generation> generation) : generation_(std::move(generation)) {}

    std::shared_ptr<const Generation> generation_;
};

class ECancelSource {
public:
    ECancelSource();
    ~ECancelSource();
    ECancelSource(const ECancelSource&) = delete;
    ECancelSource& operator=(const ECancelSource&) = delete;

    // A token for work that starts, or is queued, now.
    ECancelToken token() const;
    // A number that finds the token of now again with tokenAt (for work queued with a number).
    uint32_t stamp() const;
    // The token handed out at `stamp`: cancelled when a cancel came since.
    ECancelToken tokenAt(uint32_t stamp) const;
    // Cancels every token handed out so far and wakes everything waiting on them.
    void cancel();

private:
    mutable std::mutex lock_;
    std::shared_ptr<ECancelToken::Generation> current_;
    uint32_t stamp_ = 0; // of current_
};

} // namespace fennet
