#include "player/audio/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Player {

void OutputStreamBase::render(uint8_t* dst, size_t bytes) {
    if (ended_.load(std::memory_order_relaxed)) {
        std::memset(dst, 0, bytes);
        level_.store(0, std::memory_order_relaxed);
        return;
    }
    bool ended = false;
    size_t got = params_.source->pull(params_.reader, dst, bytes, ended);
    got -= got % 2;
    std::memset(dst + got, 0, bytes - got);
    measureAndScale(reinterpret_cast<int16_t*>(dst), got / 2);

    if (ended) {
        ended_.store(true, std::memory_order_release);
        params_.listener->onOutputEvent(params_.token, OutputListener::Ended);
    } else if (got < bytes) {
        if (!stalled_) {
            stalled_ = true;
            params_.listener->onOutputEvent(params_.token, OutputListener::Stalled);
        }
    } else if (stalled_) {
        stalled_ = false;
        params_.listener->onOutputEvent(params_.token, OutputListener::Resumed);
    }
}

void OutputStreamBase::measureAndScale(int16_t* samples, size_t count) {
    // Channels alternate left/right; a mono stream shows its one channel on both sides.
    const size_t channels = static_cast<size_t>(std::max(params_.channels, 1));
    uint32_t peak[2] = {0, 0};
    // Frame by frame rather than a division per sample: this runs for every sample played.
    for (size_t frame = 0; frame < count; frame += channels) {
        const size_t end = std::min(count, frame + channels);
        for (size_t i = frame; i < end; ++i) {
            uint32_t& side = peak[(i - frame) & 1];
            side = std::max(side, static_cast<uint32_t>(std::abs(static_cast<int32_t>(samples[i]))));
        }
    }
    if (channels == 1) peak[1] = peak[0];
    level_.store(peak[0] | (peak[1] << 16), std::memory_order_relaxed);

    const float gain = volume();
    if (gain >= 1.0f) return;
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(std::lrintf(static_cast<float>(samples[i]) * std::max(gain, 0.0f)));
}

} // namespace Player
