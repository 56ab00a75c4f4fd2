#include "recorder/Mp3Writer.h"

#include "recorder/MpegHeader.h"

Mp3Writer::Mp3Writer() : FramedWriter(findMpegFrame) {}

size_t Mp3Writer::frameLength(const uint8_t* p, size_t available) const {
    if (available < 3) return p[0] == 0xFF ? kIncomplete : 0;
    if (!isMpegSync(p)) return 0;
    return decodeMpegHeader(p).frameLength();
}

int32_t Mp3Writer::bitrate() {
    fennet::ELock lock(lock_);
    return stats_.bitrate();
}

int32_t Mp3Writer::streamKind() {
    fennet::ELock lock(lock_);
    return stats_.streamKind();
}
