#pragma once
// Records MPEG audio streams exactly as received, cut between frames (FramedWriter). A file's
// first frame may lean on the bit reservoir of the frame before it, which the previous file got:
// decoders then skip that one frame's audio (26 ms) and play on from the next.

#include "recorder/FramedWriter.h"
#include "recorder/MpegFrameStatistics.h"

class Mp3Writer : public FramedWriter {
public:
    Mp3Writer();

    int32_t bitrate() override;
    int32_t streamKind() override;
    fennet::EString extension() override { return u"mp3"; }

private:
    size_t frameLength(const uint8_t* p, size_t available) const override;
    void observe(const uint8_t* data, size_t length) override { stats_.scan(data, length); }
    void clearStatistics() override { stats_.clear(); }

    MpegFrameStatistics stats_;
};
