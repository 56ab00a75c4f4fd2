#include "recorder/AacWriter.h"

AacWriter::AacWriter() : FramedWriter(findAdtsFrame) {}

size_t AacWriter::frameLength(const uint8_t* p, size_t available) const {
    if (p[0] != 0xFF) return 0;
    if (available < 7) return kIncomplete;
    AdtsHeader header;
    return decodeAdtsHeader(p, header) ? header.frameLength : 0;
}

int32_t AacWriter::bitrate() {
    fennet::ELock lock(lock_);
    return rate_.bitrate();
}
