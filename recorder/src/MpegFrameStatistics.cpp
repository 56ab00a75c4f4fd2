#include "recorder/MpegFrameStatistics.h"

#include <cstring>

#include "recorder/Histogram.h"
#include "recorder/MpegHeader.h"

void MpegFrameStatistics::clear() {
    std::memset(counts_, 0, sizeof counts_);
    std::memset(totals_, 0, sizeof totals_);
}

void MpegFrameStatistics::scan(const uint8_t* data, size_t length) {
    if (!data || length <= 5) return;
    bool rescale = false;
    for (size_t p = 0; p < length - 5;) {
        if (!isMpegSync(data + p)) {
            ++p;
            continue;
        }
        const MpegHeader header = decodeMpegHeader(data + p);
        const int type = header.streamType();
        if (header.bitrate != 0 && type != 0) {
            ++counts_[header.bitrate][type];
            if (++totals_[header.bitrate] > kRescaleAbove) rescale = true;
        }
        p += 2;
    }
    if (!rescale) return;
    for (int rate = 0; rate < kRates; ++rate) {
        totals_[rate] /= kRescaleDivisor;
        for (int32_t& count : counts_[rate]) count /= kRescaleDivisor;
    }
}

int32_t MpegFrameStatistics::bitrate() const {
    return mostFrequentIndex(totals_, kRates);
}

int32_t MpegFrameStatistics::streamKind() const {
    const int32_t rate = bitrate();
    return mostFrequentIndex(counts_[rate], kTypes);
}
