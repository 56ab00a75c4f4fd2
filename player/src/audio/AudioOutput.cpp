#include "player/audio/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Player {

namespace {

// Lanes of the peak scan: a whole number of frames for 1, 2, 4 and 8 channels, and a loop the
// compiler turns into vector instructions.
constexpr size_t kLanes = 16;

uint16_t magnitude(int16_t sample) { return static_cast<uint16_t>(sample < 0 ? -static_cast<int32_t>(sample) : sample); }

} // namespace

void OutputStreamBase::render(uint8_t* dst, size_t bytes) {
    if (ended_.load(std::memory_order_relaxed)) {
        std::memset(dst, 0, bytes);
        level_.store(0, std::memory_order_relaxed);
        rendered_.fetch_add(1, std::memory_order_release);
        return;
    }
    bool ended = false;
    size_t got = params_.source->pull(params_.reader, dst, bytes, ended);
    got -= got % 2;
    std::memset(dst + got, 0, bytes - got);
    measure(reinterpret_cast<const int16_t*>(dst), got / 2);
    scale(reinterpret_cast<int16_t*>(dst), got / 2);
    rendered_.fetch_add(1, std::memory_order_release);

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

void OutputStreamBase::measure(const int16_t* samples, size_t count) {
    // Channels alternate left/right; a mono stream shows its one channel on both sides.
    const size_t channels = static_cast<size_t>(std::max(params_.channels, 1));
    uint32_t peak[2] = {0, 0};
    size_t scanned = 0;
    if (kLanes % channels == 0) {
        // With an even channel count a lane's parity is its channel's.
        uint16_t lanes[kLanes] = {};
        for (; scanned + kLanes <= count; scanned += kLanes)
            for (size_t j = 0; j < kLanes; ++j) lanes[j] = std::max(lanes[j], magnitude(samples[scanned + j]));
        for (size_t j = 0; j < kLanes; ++j) {
            uint32_t& side = peak[channels == 1 ? 0 : j & 1];
            side = std::max<uint32_t>(side, lanes[j]);
        }
    }
    for (size_t i = scanned; i < count; ++i) {
        uint32_t& side = peak[channels == 1 ? 0 : ((i - scanned) % channels) & 1];
        side = std::max<uint32_t>(side, magnitude(samples[i]));
    }
    if (channels == 1) peak[1] = peak[0];
    level_.store(peak[0] | (peak[1] << 16), std::memory_order_relaxed);
}

void OutputStreamBase::scale(int16_t* samples, size_t count) {
    const float target = std::clamp(volume(), 0.0f, 1.0f);
    const float from = gain_ < 0.0f ? target : gain_;
    gain_ = target;
    if (from == target) {
        if (target >= 1.0f) return;
        for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(std::lrintf(static_cast<float>(samples[i]) * target));
        return;
    }
    // From where the last block ended to the new volume, frame by frame across this block.
    const size_t channels = static_cast<size_t>(std::max(params_.channels, 1));
    const size_t frames = count / channels;
    const float step = (target - from) / static_cast<float>(std::max<size_t>(frames, 1));
    for (size_t frame = 0; frame < frames; ++frame) {
        const float gain = from + step * static_cast<float>(frame + 1);
        int16_t* s = samples + frame * channels;
        for (size_t c = 0; c < channels; ++c) s[c] = static_cast<int16_t>(std::lrintf(static_cast<float>(s[c]) * gain));
    }
}

} // namespace Player
