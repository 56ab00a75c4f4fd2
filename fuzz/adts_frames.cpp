// The ADTS frame scan behind the bit-rate estimate of re-encoded AAC streams.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recorder/AdtsStatistics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t block = 1 + data[0] * 11;
    AdtsBitrateHistogram histogram;
    for (size_t p = 1; p < size; p += block) {
        const size_t n = size - p < block ? size - p : block;
        if (adtsAverageBitrate(data + p, n) < 0) std::abort();
        histogram.scan(data + p, n);
        if (histogram.bitrate() < 0 || histogram.bitrate() >= AdtsBitrateHistogram::kRates) std::abort();
    }
    return 0;
}
