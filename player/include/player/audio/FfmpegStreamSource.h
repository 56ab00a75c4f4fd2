#pragma once
// StreamSource over FFmpeg: "http://" and "https://" (certificates checked against the system
// trust store), "mms://" (as MMS over HTTP, then over TCP) and "rtsp://". An http(s) address that
// answers with an HLS playlist plays as one continuous stream through FFmpeg's HLS demuxer, its
// audio frames standing in for the received bytes (AAC as ADTS) and its #EXTINF and ID3 titles
// as in-stream titles. Network bytes come
// through our own reader in front of the demuxer, so every received byte and the place of every
// ICY title change is known, and the demuxer is chosen by our probe (FormatProbe.h); one thread
// per stream downloads, demuxes and decodes into the StreamBuffer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "player/audio/OggChainComments.h"
#include "player/audio/RawTracker.h"
#include "player/audio/StreamBuffer.h"
#include "player/audio/StreamSource.h"

struct AVCodecContext;
struct AVFrame;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace Player {

class HlsIo;
class Resampler;

class FfmpegStreamSource final : public StreamSource, private StreamBuffer::Consumer {
public:
    FfmpegStreamSource();
    // Cancels and waits for the stream's thread.
    ~FfmpegStreamSource() override;
    FfmpegStreamSource(const FfmpegStreamSource&) = delete;
    FfmpegStreamSource& operator=(const FfmpegStreamSource&) = delete;

    int32_t open(const std::string& url, const StreamOptions& options, StreamSourceListener* listener) override;
    void cancel() override;
    int32_t waitUntilBuffered() override;
    StreamFormat format() const override { return format_; }
    std::optional<std::vector<std::string>> tags(TagKind kind) const override;
    int64_t read(uint8_t* dst, size_t bytes) override;
    bool isActive() const override { return buffer_.isActive(); }
    bool hasFinished() const override { return buffer_.isFinished(); }
    int64_t length() const override { return length_.load(); }
    int64_t position() const override { return pcmPosition_ ? pcmRead_.load() : buffer_.rawDelivered(); }
    void drainCurrentTrack(const StreamBuffer::PcmSink& pcm) override;

private:
    // FFmpeg callbacks.
    static int interruptCallback(void* opaque);
    static int readCallback(void* opaque, uint8_t* buf, int size);
    bool shouldInterrupt();
    // The demuxer's reads: the probed bytes first, then the network.
    int readStream(uint8_t* buf, int size);
    int readNetwork(uint8_t* buf, int size);
    void learnIcyInterval(int64_t blockAt);

    // open() steps; each returns 0 or an EngineError code.
    int32_t openNetwork(const std::string& url);
    int32_t openDemuxer(const std::string& url, bool customIo);
    int32_t openDecoder();
    // In place of the demuxer the probe chose, once the bytes are an HLS playlist.
    int32_t openHls(const std::string& url);
    // A title of an HLS stream, at the current place of the stream.
    void hlsTitle(const std::string& title);
    // An HLS audio packet as the recorder takes it: ADTS for AAC, the frames for MP3.
    void appendHlsFrames(const AVPacket& packet);
    // The response's headers into the tag blocks; true when ICY headers came.
    bool collectHeaders();
    void collectContainerTags();
    int32_t mapError(int averror, bool receivedData) const;
    void freeReader();

    // The stream's thread: read packets, decode, hand over.
    void run();
    void handlePacket(AVPacket& packet);
    void decode(const AVPacket* packet);
    void pushFrames();

    void onRaw(const uint8_t* data, size_t length) override;
    void onMeta(MetaChange change) override;

    StreamOptions options_;
    StreamSourceListener* listener_ = nullptr;
    StreamFormat format_;
    std::atomic<int64_t> length_{-1};

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<int64_t> deadline_{0}; // steady-clock nanoseconds; 0 = none
    bool streaming_ = false;           // the open is over: deadlines are per read
    bool icyPackets_ = true;           // the network context offers ICY metadata packets
    int64_t icyMetaInt_ = 0;           // audio bytes between ICY blocks as far as learnt, 0 before
    bool tls_ = false;                 // https: reads end at TLS records
    bool drained_ = false;             // the last network read took all that had arrived
    int batchWaitMs_ = 0;              // how long the network may gather while playback is ahead
    // Chained Ogg streams of Opus or FLAC: watched until the codec is known to be another.
    bool watchOggChain_ = true;
    OggChainComments oggChain_;
    std::string contentType_;          // of the HTTP response, empty without one
    std::vector<uint8_t> probed_;      // read while choosing the demuxer, not yet handed to it
    size_t probedRead_ = 0;

    AVIOContext* network_ = nullptr;   // the URL as FFmpeg's protocol opened it
    AVIOContext* reader_ = nullptr;    // our reader in front of the demuxer
    AVFormatContext* format_ctx_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    int streamIndex_ = -1;
    int id3StreamIndex_ = -1;          // HLS: the stream's timed ID3 metadata, if any
    std::unique_ptr<HlsIo> hls_;       // HLS only
    AVIOContext* hlsPlaylist_ = nullptr; // HLS: the first playlist, the context's own pb
    bool pcmPosition_ = false;         // length and position count PCM bytes (HLS of known length)
    std::atomic<int64_t> pcmRead_{0};
    std::unique_ptr<Resampler> resampler_;
    struct AVFrame* frame_ = nullptr;

    RawTracker raw_;       // producer side
    StreamBuffer buffer_;
    std::thread thread_;

    mutable std::mutex tagLock_;
    std::vector<std::string> headers_;
    std::vector<std::string> containerTags_;
    std::optional<std::vector<std::string>> oggComments_;
    std::optional<std::string> shoutcastMeta_;
};

// Once per process before the first stream: network start-up and quiet logging. Any thread.
void initFfmpeg();

} // namespace Player
