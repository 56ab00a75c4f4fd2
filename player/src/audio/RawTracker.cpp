#include "player/audio/RawTracker.h"

#include <algorithm>

namespace Player {

void RawTracker::append(const uint8_t* data, size_t length) {
    if (length == 0) return;
    pending_.append(data, length);
    received_ += static_cast<int64_t>(length);
}

void RawTracker::markChangeAt(int64_t position, MetaChange change) {
    position = std::clamp(position, delivered_, received_);
    auto at = std::upper_bound(changes_.begin(), changes_.end(), position,
                               [](int64_t p, const auto& entry) { return p < entry.first; });
    changes_.insert(at, {position, std::move(change)});
}

void RawTracker::deliverBytes(int64_t upTo, StreamBuffer& out) {
    if (upTo <= delivered_) return;
    auto count = static_cast<size_t>(upTo - delivered_);
    out.pushRaw(pending_.data(), count);
    pending_.removeFront(count);
    delivered_ = upTo;
}

void RawTracker::deliverTo(int64_t position, StreamBuffer& out) {
    position = std::clamp(position, delivered_, received_);
    while (!changes_.empty() && changes_.front().first < position) {
        deliverBytes(changes_.front().first, out);
        out.pushMeta(std::move(changes_.front().second));
        changes_.pop_front();
    }
    deliverBytes(position, out);
}

void RawTracker::deliverAll(StreamBuffer& out) {
    while (!changes_.empty()) {
        deliverBytes(changes_.front().first, out);
        out.pushMeta(std::move(changes_.front().second));
        changes_.pop_front();
    }
    deliverBytes(received_, out);
}

} // namespace Player
