#pragma once
// Decoded frames of any sample format, rate and channel layout to 16-bit interleaved PCM at one
// fixed rate and channel count. A chained stream may change format between tracks: the converter
// follows each frame's own format.

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

namespace Player {

class Resampler {
public:
    Resampler(int32_t outRate, int32_t outChannels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts one frame; the result stays valid until the next call. False when the frame's
    // format cannot be converted (it is then skipped).
    bool convert(const AVFrame& frame, const uint8_t*& data, size_t& bytes);
    // What the converter still holds at the end of the stream.
    bool drain(const uint8_t*& data, size_t& bytes);

private:
    bool configureFor(const AVFrame& frame);
    // Appends the conversion of inSamples input samples (null input drains) to the output.
    bool run(const uint8_t* const* input, int inSamples);

    SwrContext* swr_ = nullptr;
    int32_t outRate_;
    AVChannelLayout outLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
    std::vector<uint8_t> out_; // its first outBytes_ bytes are the output of the latest call
    size_t outBytes_ = 0;
};

} // namespace Player
