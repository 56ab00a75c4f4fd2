#pragma once
// MPEG audio frame headers (ISO/IEC 11172-3 and 13818-3, with the MPEG-2.5 extension).

#include <cstddef>
#include <cstdint>

struct MpegHeader {
    int version = 0;    // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5, 0 reserved
    int layer = 0;      // 1 to 3, 0 reserved
    int bitrate = 0;    // kbit/s; 0 for free format and the invalid index 15
    int sampleRate = 0; // Hz, 0 for the reserved index
    int padding = 0;

    // The stream type code of the metadata manager: MPEG-1 Layer III 1, Layer I 6, Layer II 7;
    // MPEG-2 Layer I 8, Layer II 9, Layer III 10; 0 for MPEG-2.5 and reserved values.
    int streamType() const;
    // Bytes of the whole frame, 0 when the header does not describe a frame of known size.
    size_t frameLength() const;
    // PCM samples per channel that one frame decodes to, 0 for reserved layers.
    int samplesPerFrame() const;
};

// The 11-bit frame sync: byte 0xFF, then a byte with its top three bits set. Needs 2 bytes.
inline bool isMpegSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

// Decodes the header fields from bytes 1 and 2 after a sync. Needs 3 bytes.
MpegHeader decodeMpegHeader(const uint8_t* p);

// Offset of the first frame header at or after offset whose frame fits the data and, when the data
// goes on, is followed by another sync; size when there is none.
size_t findMpegFrame(const uint8_t* data, size_t size, size_t offset);
