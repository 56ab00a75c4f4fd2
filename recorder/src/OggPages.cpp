#include "recorder/OggPages.h"

#include <cstring>

namespace OggPages {

bool isCapture(const uint8_t* p) { return p[0] == 'O' && p[1] == 'g' && p[2] == 'g' && p[3] == 'S' && p[4] == 0; }

size_t findCapture(const uint8_t* data, size_t size, size_t offset) {
    for (size_t p = offset; p + 5 <= size; ++p) {
        const void* hit = std::memchr(data + p, 'O', size - 4 - p);
        if (!hit) break;
        p = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (isCapture(data + p)) return p;
    }
    return size;
}

size_t pageSize(const uint8_t* data, size_t size, size_t offset) {
    if (offset + kHeaderBytes > size) return 0;
    const size_t segments = data[offset + 26];
    if (offset + kHeaderBytes + segments > size) return 0;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[offset + kHeaderBytes + i];
    return kHeaderBytes + segments + body;
}

size_t unitSize(const uint8_t* data, size_t size, size_t offset, bool atEnd) {
    size_t unit = pageSize(data, size, offset);
    if (unit == 0 || offset + unit > size) return 0;
    if (headerType(data + offset) != kFirstPage) {
        // Absorb the pages that continue this unit's last packet.
        for (;;) {
            const size_t next = offset + unit;
            if (atEnd && next + kHeaderBytes > size) return unit;
            if (next + kHeaderBytes > size) return 0;
            if (!isCapture(data + next) || headerType(data + next) != kContinued) break;
            const size_t continued = pageSize(data, size, next);
            if (continued == 0 || next + continued > size) return 0;
            unit += continued;
        }
    }
    if (atEnd) return unit;
    const size_t following = findCapture(data, size, offset + unit);
    if (following + kHeaderBytes > size) return 0;
    return unit;
}

int32_t vorbisNominalBitrate(const uint8_t* page, size_t size) {
    static const uint8_t kSignature[7] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    if (size < 52 || page[26] != 1 || std::memcmp(page + 28, kSignature, sizeof kSignature) != 0) return 0;
    const uint32_t value = static_cast<uint32_t>(page[48]) | static_cast<uint32_t>(page[49]) << 8 |
                           static_cast<uint32_t>(page[50]) << 16 | static_cast<uint32_t>(page[51]) << 24;
    return static_cast<int32_t>(value);
}

} // namespace OggPages
