#pragma once
#include <cstddef>
#include <cstdint>

namespace Player {

// Receiver of a playing stream's data (the recorder). Both calls come from audio-engine threads;
// the receiver guards its own state and must return quickly.
class StreamParser {
public:
    virtual ~StreamParser() = default;
    // Decoded PCM: 16-bit signed little-endian interleaved at the stream's rate and channel count,
    // before any effect. Called on the playback (pull) thread.
    virtual void parseDecoded(const void* data, size_t length) = 0;
    // Received stream bytes with ICY metadata blocks removed, each byte once and in order.
    virtual void parseRaw(const void* data, size_t length) = 0;
};

} // namespace Player
