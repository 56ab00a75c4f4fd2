#pragma once
#include <cstddef>

namespace Player {

// One effect stage on the decoded audio. Called on the playback (pull) thread.
class StreamDSP {
public:
    virtual ~StreamDSP() = default;
    // Transforms 16-bit signed little-endian interleaved PCM in place; returns the new length in
    // bytes. The buffer holds at least `capacity` bytes, so a stage may lengthen the block that far.
    virtual size_t process(void* data, size_t length, size_t capacity) = 0;
};

} // namespace Player
