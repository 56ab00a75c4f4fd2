#pragma once
// AAC in ADTS framing (ISO/IEC 13818-7): frame headers and the bit rate of a stream of frames.

#include <cstddef>
#include <cstdint>

struct AdtsHeader {
    size_t frameLength = 0; // bytes of the whole frame, header included
    uint32_t sampleRate = 0;
    int samples = 0;        // PCM samples per channel the frame decodes to (1024 per raw block)
};

// Decodes the 7-byte header at p: sync 0xFFF, layer 0, a known sampling rate and a frame at least
// as long as its header. False for anything else. Needs 7 bytes.
bool decodeAdtsHeader(const uint8_t* p, AdtsHeader& header);

// Offset of the first frame header at or after offset whose frame fits the data and, when the data
// goes on, is followed by another header; size when there is none.
size_t findAdtsFrame(const uint8_t* data, size_t size, size_t offset);

// The bit rate of an ADTS stream from its frame lengths over the duration the frames play, for the
// last kWindow frames; the buffer-fullness field is not used (0x7FF there means "variable rate").
// Frames are followed across blocks; bytes between frames are skipped until the next header.
// Not thread-safe; the owner guards it.
class AdtsBitrate {
public:
    static constexpr int kWindow = 64; // about 1.5 s at 44.1 kHz

    void clear();
    void scan(const uint8_t* data, size_t length);
    // kbit/s, rounded; 0 before the first frame.
    int32_t bitrate() const;

private:
    void count(const AdtsHeader& header);

    uint8_t header_[7] = {};
    size_t headerBytes_ = 0; // of a header split across blocks
    size_t skip_ = 0;        // bytes of the current frame still to come
    uint64_t bytes_[kWindow] = {};
    double seconds_[kWindow] = {};
    int next_ = 0;
    int frames_ = 0;
};
