#pragma once
// Stream pieces for the recorder tests: MPEG frame headers, Ogg pages, and writer helpers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "recorder/LameWriter.h"
#include "recorder/MpegHeader.h"
#include "recorder/StreamWriterInterface.h"

namespace recordertest {

// A 4-byte MPEG audio header: version bits (3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved), layer
// bits (1 Layer III, 2 Layer II, 3 Layer I), bit-rate index, sample-rate index 0, no padding.
std::string mpegHeader(int versionBits, int layerBits, int bitrateIndex);
// n whole frames of that header, zero-filled, each frameLength bytes long.
std::string mpegFrames(int versionBits, int layerBits, int bitrateIndex, size_t frameLength, int count);

// One Ogg page (CRC left 0) with a payload of `payload` bytes laced as one packet that ends on
// this page, or with `open` as a packet that goes on to the next page (payload a multiple of 255).
std::string oggPage(uint8_t headerType, uint32_t serial, uint32_t sequence, size_t payload, char fill = 'a',
                    bool open = false);
// The first page of a Vorbis stream, a 58-byte identification page with that nominal bit rate.
std::string vorbisFirstPage(uint32_t serial, int32_t nominal);
// The header pages of a Vorbis stream: the first page and a comment/setup page.
std::string vorbisHeaders(uint32_t serial, int32_t nominal = 128000);
// count audio pages of `size` payload bytes, filled with fill.
std::string oggAudio(uint32_t serial, uint32_t firstSequence, int count, size_t size, char fill);

// Feeds bytes to writeStream in blocks of `block` bytes.
void feedStream(StreamWriterInterface& writer, const std::string& bytes, size_t block = 4096);
void feedPcm(StreamWriterInterface& writer, const std::string& bytes, size_t block = 4096);

// s16le PCM: a sine of amplitude 12000, or silence.
std::string sinePcm(int rate, int channels, int samples, double frequency);
std::string silencePcm(int channels, int samples);
// Blocks of 1152 samples of s16le PCM whose first channel has an RMS above 1000 (loud) or not.
int loudFrames(const std::string& pcm, int channels);
int quietFrames(const std::string& pcm, int channels);

// Samples from PCM into the LAME writer to its decoded audio: libmp3lame's own delay plus the
// decoder's.
constexpr int kLameDelay = 576 + LameWriter::kDecoderDelay;

// The header fields of one frame of an MP3 file.
struct Mp3Frame {
    MpegHeader header;
    uint8_t mode;        // 1 joint stereo, 3 mono
    bool crc, priv, copyright, original;
    int mainDataBegin;   // 0 when the frame uses no bit reservoir
};
// Walks an MP3 file's bytes frame by frame; empty when anything but whole frames is found.
std::vector<Mp3Frame> mp3Frames(const std::string& file);

// ffprobe's view of a file's first audio stream: codec_name, sample_rate, channels, bit_rate.
std::map<std::string, std::string> probeAudio(const std::string& path);
// ffprobe's view of a file's tags, as "TAG:title" and the like.
std::map<std::string, std::string> probeTags(const std::string& path);

// Three seconds of a 500 Hz tone at 44.1 kHz made by ffmpeg with the codec arguments, e.g.
// "-c:a aac -b:a 128k -f adts"; empty on failure. name: the file's name, unique per source.
std::string toneSource(const std::string& name, const std::string& codec, int channels);

// Fails the running test unless every frame of the MP3 file has that bit rate and the mode of the
// channel count (mono, else joint stereo), and ffprobe reads it so.
void expectMp3(const std::string& path, int32_t bitrate, int channels);
// Samples per channel of ffmpeg's decode of the file at 44.1 kHz.
long decodedSamples(const std::string& path, int channels);

} // namespace recordertest
