#pragma once
// Records AAC and AAC+ streams in ADTS framing exactly as received, as .aac files cut between
// ADTS frames (FramedWriter): lossless, and every file plays from its first frame.

#include "recorder/AdtsFrames.h"
#include "recorder/FramedWriter.h"

class AacWriter : public FramedWriter {
public:
    AacWriter();

    int32_t bitrate() override;
    // The adapter's type (AAC) stands.
    int32_t streamKind() override { return 0; }
    fennet::EString extension() override { return u"aac"; }

private:
    size_t frameLength(const uint8_t* p, size_t available) const override;
    void observe(const uint8_t* data, size_t length) override { rate_.scan(data, length); }
    void clearStatistics() override { rate_.clear(); }

    AdtsBitrate rate_;
};
