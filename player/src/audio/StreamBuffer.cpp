#include "player/audio/StreamBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Player {

namespace {
// More than a full buffer of decoded frames (5 s of MP3 at 48 kHz is 208): the producer pushes
// seconds of audio at once after a batched read, and a smaller pool would free and allocate
// the difference every time.
constexpr size_t kSpareLimit = 256;
}

void StreamBuffer::configure(size_t capacity, size_t prebuffer, size_t startFloor) {
    std::lock_guard guard(lock_);
    capacity_ = std::max<size_t>(capacity, 1);
    prebuffer_ = std::min(prebuffer, capacity_);
    startFloor_ = startFloor;
}

bool StreamBuffer::filled() const {
    if (pcmBytes_ >= prebuffer_) return true;
    if (pcmBytes_ < startFloor_ || pcmPushed_ == 0 || rawPushed_ == 0 || received_ <= rawPushed_) return false;
    const double waiting = static_cast<double>(received_ - rawPushed_) * static_cast<double>(pcmPushed_) / static_cast<double>(rawPushed_);
    return static_cast<double>(pcmBytes_) + waiting >= static_cast<double>(prebuffer_);
}

std::vector<uint8_t> StreamBuffer::takeVector(Kind kind) {
    std::vector<std::vector<uint8_t>>& spare = spare_[static_cast<size_t>(kind)];
    if (spare.empty()) return {};
    std::vector<uint8_t> bytes = std::move(spare.back());
    spare.pop_back();
    bytes.clear();
    return bytes;
}

void StreamBuffer::recycle(Kind kind, std::vector<uint8_t>&& bytes) {
    std::vector<std::vector<uint8_t>>& spare = spare_[static_cast<size_t>(kind)];
    if (spare.size() < kSpareLimit) spare.push_back(std::move(bytes));
}

bool StreamBuffer::pushPcm(const uint8_t* data, size_t length) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !full_ || cancelled_; });
    if (cancelled_) return false;
    if (length == 0) return true;
    Item item;
    item.bytes = takeVector(Kind::Pcm);
    item.bytes.assign(data, data + length);
    items_.push_back(std::move(item));
    const bool filling = !filled();
    pcmBytes_ += length;
    pcmPushed_ += static_cast<int64_t>(length);
    full_ = pcmBytes_ >= capacity_;
    // Only waitUntilBuffered waits for PCM to come: waking it for every frame while the
    // pre-buffer fills would cost a switch to and fro per frame just before playback starts.
    if (filling && filled()) changed_.notify_all();
    return true;
}

bool StreamBuffer::pushRaw(const uint8_t* data, size_t length) {
    if (length == 0) return true;
    std::lock_guard guard(lock_);
    if (cancelled_) return false;
    Item item;
    item.kind = Kind::Raw;
    item.bytes = takeVector(Kind::Raw);
    item.bytes.assign(data, data + length);
    items_.push_back(std::move(item));
    rawPushed_ += static_cast<int64_t>(length);
    return true;
}

void StreamBuffer::setReceived(int64_t bytes) {
    std::lock_guard guard(lock_);
    const bool filling = !filled();
    received_ = bytes;
    if (filling && filled()) changed_.notify_all();
}

bool StreamBuffer::pushMeta(MetaChange change) {
    std::lock_guard guard(lock_);
    if (cancelled_) return false;
    Item item;
    item.kind = Kind::Meta;
    item.meta = std::move(change);
    items_.push_back(std::move(item));
    return true;
}

bool StreamBuffer::waitWhileAhead(int maxMs) {
    std::unique_lock guard(lock_);
    if (pcmBytes_ <= prebuffer_ || cancelled_) return false;
    batching_ = true;
    const bool ended = changed_.wait_for(guard, std::chrono::milliseconds(maxMs), [this] { return pcmBytes_ <= prebuffer_ || cancelled_; });
    batching_ = false;
    return !ended;
}

void StreamBuffer::finish() {
    std::lock_guard guard(lock_);
    finished_ = true;
    changed_.notify_all();
}

void StreamBuffer::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    finished_ = true;
    changed_.notify_all();
}

StreamBuffer::Wait StreamBuffer::waitUntilBuffered(int timeoutMs) {
    std::unique_lock guard(lock_);
    bool done = changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return filled() || finished_; });
    if (cancelled_) return Wait::Cancelled;
    if (done) return Wait::Filled;
    return pcmBytes_ > 0 ? Wait::Partly : Wait::Empty;
}

int64_t StreamBuffer::read(uint8_t* dst, size_t bytes, Consumer& consumer) {
    std::unique_lock guard(lock_);
    if (buffering_) {
        if (!filled() && !finished_) return 0;
        buffering_ = false;
    }
    size_t copied = 0;
    while (copied < bytes && !items_.empty()) {
        Item& front = items_.front();
        if (front.kind == Kind::Pcm) {
            size_t n = std::min(bytes - copied, front.bytes.size() - front.offset);
            std::memcpy(dst + copied, front.bytes.data() + front.offset, n);
            front.offset += n;
            copied += n;
            pcmBytes_ -= n;
            if (front.offset == front.bytes.size()) {
                recycle(Kind::Pcm, std::move(front.bytes));
                items_.pop_front();
            }
            continue;
        }
        if (front.kind == Kind::Raw) {
            // Handed over in one piece with the rest of this read's bytes: one call per output
            // block instead of one per received packet.
            rawRun_.insert(rawRun_.end(), front.bytes.begin(), front.bytes.end());
            rawDelivered_ += static_cast<int64_t>(front.bytes.size());
            recycle(Kind::Raw, std::move(front.bytes));
            items_.pop_front();
            continue;
        }
        // A metadata change waits until the PCM before it has gone its way.
        if (copied > 0) break;
        MetaChange meta = std::move(front.meta);
        items_.pop_front();
        guard.unlock();
        handOverRaw(consumer);
        consumer.onMeta(std::move(meta));
        guard.lock();
    }
    // Ran dry before the end: refill the pre-buffer before playing on.
    if (copied < bytes && items_.empty() && !finished_) buffering_ = true;
    if (full_ && pcmBytes_ <= capacity_ - capacity_ / 4) {
        full_ = false;
        changed_.notify_all();
    } else if (batching_ && pcmBytes_ <= prebuffer_) {
        changed_.notify_all();
    }
    const bool atEnd = copied == 0 && items_.empty() && finished_;
    guard.unlock();
    handOverRaw(consumer);
    return atEnd ? -1 : static_cast<int64_t>(copied);
}

void StreamBuffer::handOverRaw(Consumer& consumer) {
    if (rawRun_.empty()) return;
    consumer.onRaw(rawRun_.data(), rawRun_.size());
    rawRun_.clear();
}

bool StreamBuffer::drainCurrentTrack(Consumer& consumer, const PcmSink& pcm) {
    std::deque<Item> rest;
    {
        std::lock_guard guard(lock_);
        while (!items_.empty() && items_.front().kind != Kind::Meta) {
            rest.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        for (const Item& item : rest) {
            if (item.kind == Kind::Pcm) pcmBytes_ -= item.bytes.size() - item.offset;
            else rawDelivered_ += static_cast<int64_t>(item.bytes.size());
        }
    }
    for (const Item& item : rest) {
        if (item.kind == Kind::Raw) consumer.onRaw(item.bytes.data(), item.bytes.size());
        else if (pcm && item.bytes.size() > item.offset) pcm(item.bytes.data() + item.offset, item.bytes.size() - item.offset);
    }
    std::lock_guard guard(lock_);
    return !items_.empty();
}

bool StreamBuffer::isActive() const {
    std::lock_guard guard(lock_);
    return !(finished_ && items_.empty());
}

bool StreamBuffer::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

int64_t StreamBuffer::rawDelivered() const {
    std::lock_guard guard(lock_);
    return rawDelivered_;
}

int64_t StreamBuffer::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

} // namespace Player
