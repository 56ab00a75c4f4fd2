#include "recorder/AdtsStatistics.h"

#include <cstring>

#include "recorder/Histogram.h"

namespace {
constexpr uint32_t kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                       16000, 12000, 11025, 8000,  7350,  0,     0,     0};
} // namespace

int32_t adtsAverageBitrate(const uint8_t* data, size_t length) {
    if (!data || length <= 8) return 0;
    uint64_t sum = 0;
    uint64_t frames = 0;
    for (size_t p = 0; p < length - 8;) {
        const uint8_t* h = data + p;
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) {
            ++p;
            continue;
        }
        const uint32_t frameLength = (h[3] & 0x03u) << 11 | static_cast<uint32_t>(h[4]) << 3 | h[5] >> 5;
        const uint32_t fullness = (h[5] & 0x1Fu) << 6 | h[6] >> 2;
        const uint64_t rate = kSampleRates[(h[2] >> 2) & 0x0F];
        sum += (static_cast<uint64_t>(frameLength) * 8 + fullness / 2) * rate / 1024;
        ++frames;
        p += frameLength == 0 ? 1 : frameLength;
    }
    if (frames == 0) return 0;
    const uint64_t average = sum / (frames * 1000);
    return average > INT32_MAX ? INT32_MAX : static_cast<int32_t>(average);
}

void AdtsBitrateHistogram::clear() { std::memset(counts_, 0, sizeof counts_); }

void AdtsBitrateHistogram::scan(const uint8_t* data, size_t length) {
    const int32_t average = adtsAverageBitrate(data, length);
    if (average >= 1 && average < kRates) ++counts_[average];
}

int32_t AdtsBitrateHistogram::bitrate() const { return mostFrequentIndex(counts_, kRates); }
