#include "Resampler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace Player {

Resampler::Resampler(int32_t outRate, int32_t outChannels) : outRate_(outRate) {
    av_channel_layout_default(&outLayout_, outChannels);
}

Resampler::~Resampler() {
    swr_free(&swr_);
    av_channel_layout_uninit(&outLayout_);
    av_channel_layout_uninit(&inLayout_);
}

bool Resampler::configureFor(const AVFrame& frame) {
    AVChannelLayout layout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels <= 0)
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : 1);
    else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
        return false;

    if (swr_ != nullptr && frame.format == inFormat_ && frame.sample_rate == inRate_ &&
        av_channel_layout_compare(&layout, &inLayout_) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    // The old converter may still hold samples of the previous track.
    if (swr_ != nullptr) run(nullptr, 0);
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
    inLayout_ = layout;
    inFormat_ = frame.format;
    inRate_ = frame.sample_rate;
    if (swr_alloc_set_opts2(&swr_, &outLayout_, AV_SAMPLE_FMT_S16, outRate_, &inLayout_,
                            static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr) < 0 ||
        swr_init(swr_) < 0) {
        swr_free(&swr_);
        return false;
    }
    return true;
}

bool Resampler::run(const uint8_t* const* input, int inSamples) {
    const int channels = outLayout_.nb_channels;
    int room = swr_get_out_samples(swr_, inSamples);
    if (room <= 0) return true;
    const size_t frameBytes = static_cast<size_t>(channels) * 2;
    // The vector only grows (zero-filling what it adds); outBytes_ says how much of it is output.
    const size_t needed = outBytes_ + static_cast<size_t>(room) * frameBytes;
    if (out_.size() < needed) out_.resize(needed);
    uint8_t* target = out_.data() + outBytes_;
    int made = swr_convert(swr_, &target, room, const_cast<const uint8_t**>(input), inSamples);
    if (made < 0) return false;
    outBytes_ += static_cast<size_t>(made) * frameBytes;
    return true;
}

bool Resampler::convert(const AVFrame& frame, const uint8_t*& data, size_t& bytes) {
    outBytes_ = 0;
    if (frame.sample_rate <= 0 || !configureFor(frame)) return false;
    if (!run(frame.extended_data, frame.nb_samples)) return false;
    data = out_.data();
    bytes = outBytes_;
    return true;
}

bool Resampler::drain(const uint8_t*& data, size_t& bytes) {
    outBytes_ = 0;
    if (swr_ != nullptr) run(nullptr, 0);
    data = out_.data();
    bytes = outBytes_;
    return true;
}

} // namespace Player
