#include "player/audio/OutputSplitter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Player {

OutputSplitter::~OutputSplitter() { std::free(buffer_); }

void OutputSplitter::attach(StreamSource* source, std::vector<StreamParser*> parsers, std::vector<StreamDSP*> dsps) {
    fennet::ELock guard(lock_);
    source_ = source;
    parsers_ = std::move(parsers);
    dsps_ = std::move(dsps);
    tail_ = Tail::None;
    skipSilence_ = 0;
    fill_ = 0;
    std::fill(std::begin(positions_), std::end(positions_), 0);
}

void OutputSplitter::keepTail() {
    fennet::ELock guard(lock_);
    if (source_ == nullptr) return;
    compact();
    // In blocks of about a second of CD audio; read() gives less at every metadata change.
    constexpr size_t kBlock = 176400;
    for (;;) {
        if (!reserve(fill_ + 2 * kBlock)) break;
        int64_t got = source_->read(buffer_ + fill_, kBlock);
        if (got <= 0) break;
        append(static_cast<size_t>(got));
    }
    source_ = nullptr;
    tail_ = Tail::Waiting;
}

void OutputSplitter::follow(StreamSource* source, std::vector<StreamParser*> parsers, std::vector<StreamDSP*> dsps) {
    fennet::ELock guard(lock_);
    const StreamFormat format = source->format();
    frameBytes_ = static_cast<size_t>(std::max(format.channels, 1)) * 2;
    const size_t limit = static_cast<size_t>(format.rate) * kJoinSilenceMs / 1000 * frameBytes_;
    // The tail's own end, as far as no output has played it yet.
    size_t played = 0;
    for (int32_t k = 0; k < readerCount_; ++k)
        if (active_[k]) played = std::max(played, positions_[k]);
    const size_t floor = std::max(played, fill_ > limit ? fill_ - limit : 0);
    while (fill_ >= floor + frameBytes_ && silentFrame(buffer_ + fill_ - frameBytes_)) fill_ -= frameBytes_;
    source_ = source;
    parsers_ = std::move(parsers);
    dsps_ = std::move(dsps);
    tail_ = Tail::None;
    skipSilence_ = limit;
}

bool OutputSplitter::silentFrame(const uint8_t* frame) const {
    return std::all_of(frame, frame + frameBytes_, [](uint8_t b) { return b == 0; });
}

void OutputSplitter::endTail() {
    fennet::ELock guard(lock_);
    if (source_ == nullptr && tail_ == Tail::Waiting) tail_ = Tail::Ending;
}

void OutputSplitter::setReaderCount(int32_t count) {
    fennet::ELock guard(lock_);
    readerCount_ = std::clamp(count, 0, kMaxReaders);
    std::fill(std::begin(active_), std::end(active_), false);
}

void OutputSplitter::setReaderActive(int32_t reader, bool active) {
    fennet::ELock guard(lock_);
    if (reader >= 0 && reader < kMaxReaders) active_[reader] = active;
}

size_t OutputSplitter::pull(int32_t reader, uint8_t* dst, size_t bytes, bool& ended) {
    fennet::ELock guard(lock_);
    ended = false;
    if ((source_ == nullptr && tail_ == Tail::None) || reader < 0 || reader >= readerCount_) return 0;
    size_t& position = positions_[reader];
    if (position + bytes > fill_ && source_ != nullptr) {
        compact();
        fill(position + bytes);
    }
    size_t count = std::min(bytes, fill_ - position);
    std::memcpy(dst, buffer_ + position, count);
    position += count;
    if (source_ != nullptr) {
        ended = position == fill_ && !source_->isActive();
    } else if (tail_ == Tail::Waiting) {
        // Played out before the reconnect is there: silence, which is no stall of the device.
        std::memset(dst + count, 0, bytes - count);
        count = bytes;
    } else {
        ended = position == fill_;
    }
    return count;
}

void OutputSplitter::compact() {
    size_t lowest = fill_;
    for (int32_t k = 0; k < readerCount_; ++k)
        if (active_[k]) lowest = std::min(lowest, positions_[k]);
    if (lowest == 0) return;
    std::memmove(buffer_, buffer_ + lowest, fill_ - lowest);
    fill_ -= lowest;
    for (int32_t k = 0; k < readerCount_; ++k) positions_[k] -= std::min(positions_[k], lowest);
}

bool OutputSplitter::reserve(size_t size) {
    if (size <= capacity_) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(buffer_, size));
    if (grown == nullptr) return false;
    buffer_ = grown;
    capacity_ = size;
    return true;
}

void OutputSplitter::fill(size_t need) {
    // Room for the new block twice over, so a DSP stage may lengthen it.
    if (!reserve(need + (need - fill_)) && !reserve(need)) return;
    while (fill_ < need) {
        int64_t got = source_->read(buffer_ + fill_, need - fill_);
        if (got <= 0) return;
        append(static_cast<size_t>(got));
    }
}

void OutputSplitter::append(size_t length) {
    for (StreamParser* parser : parsers_) parser->parseDecoded(buffer_ + fill_, length);
    for (StreamDSP* dsp : dsps_) length = std::min(dsp->process(buffer_ + fill_, length, capacity_ - fill_), capacity_ - fill_);
    if (skipSilence_ > 0) {
        size_t silent = 0;
        while (silent + frameBytes_ <= length && silent < skipSilence_ && silentFrame(buffer_ + fill_ + silent)) silent += frameBytes_;
        // Sound (or the limit) reached: the rest of the stream plays as it comes.
        skipSilence_ = silent < length || silent >= skipSilence_ ? 0 : skipSilence_ - silent;
        std::memmove(buffer_ + fill_, buffer_ + fill_ + silent, length - silent);
        length -= silent;
    }
    fill_ += length;
}

} // namespace Player
