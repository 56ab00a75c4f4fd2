#pragma once
// A station's stream opened for decoding only: it connects, learns the format, downloads and
// decodes on its own thread into a bounded buffer, and hands out 16-bit PCM on request together
// with the received bytes and the metadata changes at their exact place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Player {

// Codec families the tag rules tell apart. Ogg: another codec in Ogg (Opus, FLAC), which carries
// Ogg comments but has no stream type code of its own.
enum class CodecKind : int32_t { Other = 0, Mp3, OggVorbis, Wma, Aac, Mp4, Ogg };

struct StreamFormat {
    int32_t rate = 0;     // Hz of the PCM that read() delivers
    int32_t channels = 0; // interleaved channels of that PCM
    CodecKind codec = CodecKind::Other;
};

// Tag blocks a stream may carry. Each is a list of 8-bit strings as the stream sent them.
enum class TagKind : int32_t {
    OggComments,   // "KEY=value" comments of the current Ogg logical stream
    HttpHeaders,   // response header lines ("icy-name: ...", "Content-Type: ...")
    IcyHeaders,    // header lines of a response with an "ICY" status line
    ShoutcastMeta, // one string: the current in-stream metadata block ("StreamTitle='...';")
    Mp4Tags,       // "key=value" container tags
    WmaTags,       // "key=value" container tags, with "Bitrate=" in 1024 bit/s units
};

struct StreamOptions {
    std::string userAgent;
    std::string proxy;              // "[user:password@]host:port" or a proxy URL, empty for none
    int32_t bufferMs = 5000;        // decoded audio kept ahead of playback
    int32_t connectTimeoutMs = 10000;
    int32_t readTimeoutMs = 15000;  // a live stream silent this long has ended
    std::string caFile;             // trust anchors for https (tests); else as TrustFile.h says
};

// Receives the stream's data. Both calls come on the thread that calls read(), from inside read().
class StreamSourceListener {
public:
    virtual ~StreamSourceListener() = default;
    // The received audio bytes with ICY metadata blocks removed: each byte once, in order.
    virtual void onRawData(const uint8_t* data, size_t length) = 0;
    // A metadata change sits at this point of the byte sequence: every byte before it has been
    // given to onRawData and all PCM decoded from those bytes has been returned by earlier read()
    // calls. tags() already shows the new values.
    virtual void onMetadataChanged() = 0;
    // The stream has ended by itself (not through cancel()): nothing more will be received, though
    // read() still hands out what is buffered. Called once, on the source's own thread.
    virtual void onStreamFinished() {}
};

class StreamSource {
public:
    virtual ~StreamSource() = default;

    // Worker thread. Connects and learns the format; blocks for at most the connect time-out and
    // returns early when cancel() is called. 0, or an EngineError code (EngineError::Unknown also
    // after a cancel). The listener must outlive the source.
    virtual int32_t open(const std::string& url, const StreamOptions& options, StreamSourceListener* listener) = 0;
    // Any thread, never blocks: ends a blocking open() or waitUntilBuffered() at once and stops
    // the download; read() then drains what is buffered and reports the end.
    virtual void cancel() = 0;
    // After a successful open: blocks until the pre-buffer is filled or the stream has ended (0).
    // When the connect time-out passes first, playback may start with what is there (0), unless
    // nothing could be decoded at all (EngineError::Timeout). EngineError::Unknown after cancel().
    virtual int32_t waitUntilBuffered() = 0;

    // After a successful open; constant from then on. Any thread.
    virtual StreamFormat format() const = 0;
    // The tag block of that kind as of the latest delivered metadata change; nullopt when the
    // stream has none. Any thread.
    virtual std::optional<std::vector<std::string>> tags(TagKind kind) const = 0;

    // One consumer thread at a time; never blocks beyond a short lock. Copies up to `bytes` bytes
    // of PCM into dst and returns the count: less than asked when the buffer ran dry or a metadata
    // change comes next (the following call raises it first), 0 while nothing is buffered (the
    // pre-buffer is refilling after a stall), -1 once the stream has ended and everything was read.
    virtual int64_t read(uint8_t* dst, size_t bytes) = 0;
    // False once the stream has ended and read() has delivered everything. Any thread.
    virtual bool isActive() const = 0;
    // True once nothing more will be received (the stream ended or was cancelled), while read()
    // may still have buffered data. Any thread.
    virtual bool hasFinished() const = 0;
    // Stream length and read position in one unit (received bytes; PCM bytes for a finished HLS
    // playlist, whose length comes from its durations); length -1 when unknown. Any thread.
    virtual int64_t length() const = 0;
    virtual int64_t position() const = 0;

    // Ends the stream (as cancel) and, once read() is no longer called, hands out the rest of the
    // current track: every byte received but not yet read, up to the next metadata change, to the
    // listener's onRawData, and the PCM decoded from them to `pcm`, so that a recording stopped
    // mid-track keeps what had arrived. Blocks until the stream's own thread has ended. The thread
    // that closes the stream.
    virtual void drainCurrentTrack(const std::function<void(const uint8_t* data, size_t length)>& pcm) = 0;
};

} // namespace Player
