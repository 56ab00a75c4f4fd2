// The MPEG frame-header scan of the raw MP3 writer and the frame finder of the look-back cut, on
// arbitrary bytes fed in blocks the way a stream arrives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recorder/MpegFrameStatistics.h"
#include "recorder/MpegHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the block size, so headers also straddle block ends.
    const size_t block = 1 + data[0] * 7;
    MpegFrameStatistics stats;
    for (size_t p = 1; p < size; p += block) {
        const size_t n = size - p < block ? size - p : block;
        stats.scan(data + p, n);
        if (stats.bitrate() < 0 || stats.bitrate() >= MpegFrameStatistics::kRates) std::abort();
        if (stats.streamKind() < 0 || stats.streamKind() >= MpegFrameStatistics::kTypes) std::abort();
    }
    for (size_t offset = 0; offset < size;) {
        const size_t frame = findMpegFrame(data, size, offset);
        if (frame > size) std::abort();
        if (frame == size) break;
        const size_t length = decodeMpegHeader(data + frame).frameLength();
        if (length == 0 || frame + length > size) std::abort();
        offset = frame + 1;
    }
    return 0;
}
