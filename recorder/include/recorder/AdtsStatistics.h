#pragma once
// Bit-rate estimate of an AAC stream in ADTS framing, for display while the stream is re-encoded.
// Not thread-safe; the owner guards it.

#include <cstddef>
#include <cstdint>

// The average bit rate in kbit/s of the ADTS frames found in one block (frame length and buffer
// fullness over the sampling rate), scanning frame to frame once a header is found; 0 without one.
int32_t adtsAverageBitrate(const uint8_t* data, size_t length);

class AdtsBitrateHistogram {
public:
    static constexpr int kRates = 512;

    void clear();
    // Counts the block's average when it lies between 1 and 511 kbit/s.
    void scan(const uint8_t* data, size_t length);
    // The most frequent block average, the lower one on a tie; 0 when none.
    int32_t bitrate() const;

private:
    int32_t counts_[kRates] = {};
};
