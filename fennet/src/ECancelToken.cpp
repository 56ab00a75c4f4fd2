#include "fennet/ECancelToken.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace fennet {

// The tokens handed out between two cancels. Cancelling closes the write end of its pipe, which
// makes the read end readable (end of file) for every poll that waits on it.
struct ECancelToken::Generation {
    int readEnd = -1;
    int writeEnd = -1;
    std::atomic<bool> cancelled{false};

    Generation() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    ~Generation() {
        if (readEnd >= 0) ::close(readEnd);
        if (writeEnd >= 0) ::close(writeEnd);
    }
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    void cancel() {
        cancelled.store(true);
        if (writeEnd >= 0) ::close(writeEnd);
        writeEnd = -1;
    }
};

namespace {
// Without a pipe (descriptors exhausted) a wait still sees a cancel within this time.
constexpr int kFallbackSliceMs = 100;
} // namespace

bool ECancelToken::isCancelled() const { return generation_ && generation_->cancelled.load(); }

int ECancelToken::poll(pollfd& target, int timeoutMs) const {
    if (isCancelled()) return 0;
    const int handle = generation_ ? generation_->readEnd : -1;
    const bool sliced = generation_ && handle < 0;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd fds[2] = {target, {handle, POLLIN, 0}};
        const auto left = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        const int wait = sliced ? static_cast<int>(std::min<long long>(left, kFallbackSliceMs)) : static_cast<int>(left);
        const int ready = ::poll(fds, handle >= 0 ? 2 : 1, wait);
        target.revents = fds[0].revents;
        if (ready < 0) return ready;
        if (target.revents != 0) return 1;
        if (ready > 0 || isCancelled()) return 0; // the token's pipe: cancelled
        if (wait >= left) return 0;
    }
}

bool ECancelToken::sleepFor(std::chrono::milliseconds duration) const {
    pollfd nothing{-1, 0, 0}; // poll ignores it: only the token is waited for
    const long long ms = std::min<long long>(duration.count(), INT_MAX);
    while (poll(nothing, static_cast<int>(ms)) < 0) {
        // A signal: poll again for the whole time, which is as good as a sleep that restarts.
        if (isCancelled()) break;
    }
    return !isCancelled();
}

ECancelSource::ECancelSource() : current_(std::make_shared<ECancelToken::Generation>()) {}

ECancelSource::~ECancelSource() = default;

ECancelToken ECancelSource::token() const {
    std::lock_guard guard(lock_);
    return ECancelToken(current_);
}

uint32_t ECancelSource::stamp() const {
    std::lock_guard guard(lock_);
    return stamp_;
}

ECancelToken ECancelSource::tokenAt(uint32_t stamp) const {
    std::lock_guard guard(lock_);
    if (stamp == stamp_) return ECancelToken(current_);
    static const std::shared_ptr<const ECancelToken::Generation> cancelled = [] {
        auto generation = std::make_shared<ECancelToken::Generation>();
        generation->cancel();
        return generation;
    }();
    return ECancelToken(cancelled);
}

void ECancelSource::cancel() {
    std::lock_guard guard(lock_);
    current_->cancel();
    current_ = std::make_shared<ECancelToken::Generation>();
    ++stamp_;
}

} // namespace fennet
