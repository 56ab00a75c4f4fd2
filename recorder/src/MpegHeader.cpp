#include "recorder/MpegHeader.h"

namespace {

// Bit rates in kbit/s by bit-rate index; indexes 0 (free format) and 15 (invalid) give 0.
constexpr int kMpeg1Layer1[16] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr int kMpeg1Layer2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr int kMpeg1Layer3[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kMpeg2Layer1[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
constexpr int kMpeg2Layer23[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

constexpr int kMpeg1Rates[4] = {44100, 48000, 32000, 0};

} // namespace

MpegHeader decodeMpegHeader(const uint8_t* p) {
    MpegHeader h;
    switch ((p[1] >> 3) & 3) {
    case 3: h.version = 10; break;
    case 2: h.version = 20; break;
    case 0: h.version = 25; break;
    default: h.version = 0; break;
    }
    const int layerBits = (p[1] >> 1) & 3;
    h.layer = layerBits == 0 ? 0 : 4 - layerBits;
    const int index = p[2] >> 4;
    if (h.version == 10) {
        if (h.layer == 1) h.bitrate = kMpeg1Layer1[index];
        else if (h.layer == 2) h.bitrate = kMpeg1Layer2[index];
        else if (h.layer == 3) h.bitrate = kMpeg1Layer3[index];
    } else if (h.version != 0) {
        if (h.layer == 1) h.bitrate = kMpeg2Layer1[index];
        else if (h.layer != 0) h.bitrate = kMpeg2Layer23[index];
    }
    if (h.version != 0) {
        const int divisor = h.version == 10 ? 1 : h.version == 20 ? 2 : 4;
        h.sampleRate = kMpeg1Rates[(p[2] >> 2) & 3] / divisor;
    }
    h.padding = (p[2] >> 1) & 1;
    return h;
}

int MpegHeader::streamType() const {
    if (version == 10) return layer == 3 ? 1 : layer == 1 ? 6 : layer == 2 ? 7 : 0;
    if (version == 20) return layer == 1 ? 8 : layer == 2 ? 9 : layer == 3 ? 10 : 0;
    return 0;
}

int MpegHeader::samplesPerFrame() const {
    if (layer == 1) return 384;
    if (layer == 2) return 1152;
    if (layer == 3) return version == 10 ? 1152 : 576;
    return 0;
}

size_t MpegHeader::frameLength() const {
    if (bitrate == 0 || sampleRate == 0 || layer == 0) return 0;
    const long long bits = static_cast<long long>(bitrate) * 1000;
    if (layer == 1) return static_cast<size_t>((12 * bits / sampleRate + padding) * 4);
    const int perByte = samplesPerFrame() / 8;
    return static_cast<size_t>(perByte * bits / sampleRate + padding);
}

size_t findMpegFrame(const uint8_t* data, size_t size, size_t offset) {
    for (size_t p = offset; p + 3 <= size; ++p) {
        if (!isMpegSync(data + p)) continue;
        const size_t length = decodeMpegHeader(data + p).frameLength();
        if (length == 0 || p + length > size) continue;
        if (p + length + 2 <= size && !isMpegSync(data + p + length)) continue;
        return p;
    }
    return size;
}
