#include "player/audio/RawTracker.h"

#include <algorithm>

namespace Player {

void RawTracker::append(const uint8_t* data, size_t length) {
    if (length == 0) return;
    pending_.insert(pending_.end(), data, data + length);
    received_ += static_cast<int64_t>(length);
}

void RawTracker::markChangeAt(int64_t position, MetaChange change) {
    position = std::clamp(position, delivered_, received_);
    auto at = std::upper_bound(changes_.begin(), changes_.end(), position,
                               [](int64_t p, const auto& entry) { return p < entry.first; });
    changes_.insert(at, {position, std::move(change)});
}

bool RawTracker::deliverBytes(int64_t upTo, StreamBuffer& out) {
    if (upTo <= delivered_) return true;
    auto count = static_cast<size_t>(upTo - delivered_);
    // A cancelled buffer takes nothing: the bytes stay for takeCurrentTrack.
    if (!out.pushRaw(undelivered(), count)) return false;
    dropDelivered(count);
    delivered_ = upTo;
    return true;
}

void RawTracker::dropDelivered(size_t count) {
    start_ += count;
    if (start_ == pending_.size()) {
        pending_.clear();
        start_ = 0;
    } else if (start_ >= pending_.size() / 2) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
}

void RawTracker::deliverChanges(int64_t position, bool atPosition, StreamBuffer& out) {
    position = std::clamp(position, delivered_, received_);
    while (!changes_.empty() && (changes_.front().first < position || (atPosition && changes_.front().first == position))) {
        if (!deliverBytes(changes_.front().first, out) || !out.pushMeta(changes_.front().second)) return;
        changes_.pop_front();
    }
    deliverBytes(position, out);
}

void RawTracker::deliverTo(int64_t position, StreamBuffer& out) { deliverChanges(position, false, out); }

void RawTracker::deliverAll(StreamBuffer& out) { deliverChanges(received_, true, out); }

void RawTracker::takeCurrentTrack(const StreamBuffer::PcmSink& out) {
    const int64_t upTo = changes_.empty() ? received_ : changes_.front().first;
    if (upTo <= delivered_) return;
    const auto count = static_cast<size_t>(upTo - delivered_);
    out(undelivered(), count);
    dropDelivered(count);
    delivered_ = upTo;
}

} // namespace Player
