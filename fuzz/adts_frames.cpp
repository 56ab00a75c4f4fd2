// The ADTS frame scan behind the bit rate and the frame cuts of AAC streams.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recorder/AdtsFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t block = 1 + data[0] * 11;
    AdtsBitrate rate;
    for (size_t p = 1; p < size; p += block) {
        const size_t n = size - p < block ? size - p : block;
        rate.scan(data + p, n);
        if (rate.bitrate() < 0) std::abort();
        for (size_t at = findAdtsFrame(data + p, n, 0); at < n; at = findAdtsFrame(data + p, n, at + 1)) {
            AdtsHeader header;
            if (at + 7 > n || !decodeAdtsHeader(data + p + at, header) || header.frameLength < 7) std::abort();
        }
    }
    return 0;
}
