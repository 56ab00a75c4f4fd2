#pragma once
// Keeps the received stream bytes until the decoder has reached them, together with the metadata
// changes that fell between them, and hands both to a StreamBuffer at the decoder's position.
// Producer side only (the thread that reads and decodes); no lock.

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "player/audio/StreamBuffer.h"

namespace Player {

class RawTracker {
public:
    // Bytes as received, in order.
    void append(const uint8_t* data, size_t length);
    // A change located right after the bytes received so far.
    void markChange(MetaChange change) { markChangeAt(received_, std::move(change)); }
    // A change at a given byte position (clamped to what is received and not yet delivered).
    void markChangeAt(int64_t position, MetaChange change);
    // Hands over the bytes before `position` and the changes that lie strictly before it: a
    // change exactly at the position waits, so the PCM decoded up to there goes first.
    void deliverTo(int64_t position, StreamBuffer& out);
    // Everything left, at the end of the stream.
    void deliverAll(StreamBuffer& out);
    // After the stream was cancelled: the bytes not yet delivered that lie before the next
    // change, given to `out` and dropped.
    void takeCurrentTrack(const StreamBuffer::PcmSink& out);

    int64_t received() const { return received_; }
    int64_t delivered() const { return delivered_; }

private:
    // False when the buffer was cancelled and took nothing.
    bool deliverBytes(int64_t upTo, StreamBuffer& out);
    // The undelivered bytes start `start_` into pending_.
    const uint8_t* undelivered() const { return pending_.data() + start_; }
    // Drops delivered bytes. A read brings many packets' bytes at once: moving the rest down after
    // every packet would copy the read over and over.
    void dropDelivered(size_t count);
    // The bytes before position and the changes before it (atPosition: and at it).
    void deliverChanges(int64_t position, bool atPosition, StreamBuffer& out);

    std::vector<uint8_t> pending_; // bytes from delivered_ to received_, after start_ bytes already delivered
    size_t start_ = 0;
    int64_t received_ = 0;
    int64_t delivered_ = 0;
    std::deque<std::pair<int64_t, MetaChange>> changes_; // ascending positions
};

} // namespace Player
