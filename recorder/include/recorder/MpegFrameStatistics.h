#pragma once
// Bit rate and exact type of an MPEG audio stream, estimated from the frame headers that pass by.
// It is a statistic, not a frame parser: every header pattern counts, wherever it appears.
// Not thread-safe; the owner guards it.

#include <cstddef>
#include <cstdint>

class MpegFrameStatistics {
public:
    static constexpr int kRates = 512; // kbit/s index range
    static constexpr int kTypes = 16;  // stream type code range
    static constexpr int32_t kRescaleAbove = 100000;
    static constexpr int32_t kRescaleDivisor = 10000;

    void clear();
    // Counts every header in the block; when a total passes kRescaleAbove every entry is divided by
    // kRescaleDivisor, so old frames weigh less than new ones and nothing overflows.
    void scan(const uint8_t* data, size_t length);
    // The bit rate with the most frames (the lower one on a tie), 0 when none was seen.
    int32_t bitrate() const;
    // The stream type with the most frames at bitrate() (the lower one on a tie), 0 when none.
    int32_t streamKind() const;

private:
    int32_t counts_[kRates][kTypes] = {};
    int32_t totals_[kRates] = {};
};
