#include "recorder/AdtsFrames.h"

#include <cmath>

namespace {
constexpr uint32_t kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                       16000, 12000, 11025, 8000,  7350,  0,     0,     0};
constexpr size_t kHeaderSize = 7;
} // namespace

bool decodeAdtsHeader(const uint8_t* p, AdtsHeader& header) {
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;
    header.sampleRate = kSampleRates[(p[2] >> 2) & 0x0F];
    header.frameLength = (p[3] & 0x03u) << 11 | static_cast<uint32_t>(p[4]) << 3 | p[5] >> 5;
    header.samples = 1024 * ((p[6] & 0x03) + 1);
    return header.sampleRate != 0 && header.frameLength >= kHeaderSize;
}

size_t findAdtsFrame(const uint8_t* data, size_t size, size_t offset) {
    for (size_t p = offset; p + kHeaderSize <= size; ++p) {
        AdtsHeader header;
        if (!decodeAdtsHeader(data + p, header)) continue;
        const size_t next = p + header.frameLength;
        if (next > size) continue;
        if (next + kHeaderSize <= size && !decodeAdtsHeader(data + next, header)) continue;
        return p;
    }
    return size;
}

void AdtsBitrate::clear() { *this = AdtsBitrate(); }

void AdtsBitrate::count(const AdtsHeader& header) {
    bytes_[next_] = header.frameLength;
    seconds_[next_] = static_cast<double>(header.samples) / header.sampleRate;
    next_ = (next_ + 1) % kWindow;
    if (frames_ < kWindow) ++frames_;
}

void AdtsBitrate::scan(const uint8_t* data, size_t length) {
    size_t p = 0;
    while (p < length) {
        if (skip_ > 0) {
            const size_t step = skip_ < length - p ? skip_ : length - p;
            skip_ -= step;
            p += step;
            continue;
        }
        header_[headerBytes_++] = data[p++];
        // Out of step: drop bytes until the collected ones can begin a header again.
        if (headerBytes_ == 1 && header_[0] != 0xFF) headerBytes_ = 0;
        if (headerBytes_ == 2 && (header_[1] & 0xF6) != 0xF0) headerBytes_ = header_[1] == 0xFF ? 1 : 0;
        if (headerBytes_ < kHeaderSize) continue;
        AdtsHeader header;
        if (!decodeAdtsHeader(header_, header)) {
            // Slide on by one byte: a header may begin inside the bytes collected.
            for (size_t i = 1; i < kHeaderSize; ++i) header_[i - 1] = header_[i];
            headerBytes_ = kHeaderSize - 1;
            continue;
        }
        headerBytes_ = 0;
        count(header);
        skip_ = header.frameLength - kHeaderSize;
    }
}

int32_t AdtsBitrate::bitrate() const {
    uint64_t bytes = 0;
    double seconds = 0;
    for (int i = 0; i < frames_; ++i) {
        bytes += bytes_[i];
        seconds += seconds_[i];
    }
    if (seconds <= 0) return 0;
    return static_cast<int32_t>(std::lround(static_cast<double>(bytes) * 8 / seconds / 1000));
}
