#pragma once
// The file access of FFmpeg's HLS demuxer, taken over: every playlist, segment and key it opens
// goes through here, so that requests carry our user agent, proxy and trust, only http(s)
// addresses are opened (a playlist from the network never reaches a local file), and the titles a
// station gives reach the player: #EXTINF titles of the segments and the ID3 tag at the start of
// packed-audio segments. Timed ID3 packets of the stream come through id3Packet.
//
// Threads: the demuxer's calls come on the thread that runs it (open, then the stream's thread),
// one at a time; so do id3Packet and the title callback. No lock.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;

namespace Player {

class HlsIo {
public:
    struct Options {
        std::string userAgent;
        std::string proxyUrl; // FFmpeg's form, empty for none
        std::string caFile;   // empty: the TLS library's own store
    };
    // Called with every new title, in stream order relative to the packets read so far.
    using TitleSink = std::function<void(const std::string& title)>;

    HlsIo(Options options, TitleSink onTitle);
    HlsIo(const HlsIo&) = delete;
    HlsIo& operator=(const HlsIo&) = delete;

    // Before avformat_open_input: our hooks on the context (its opaque becomes this object) and the
    // demuxer's options (one connection per request: its keep-alive reuse assumes its own files).
    void attach(AVFormatContext* context, AVDictionary** demuxerOptions);
    // The first playlist opened through the hooks, for the context's own pb (custom I/O, so that
    // FFmpeg never closes it by itself); close it with closeFile after the context is gone.
    int openFile(AVFormatContext* context, const std::string& url, AVIOContext** pb);
    static void closeFile(AVIOContext* pb) { close(nullptr, pb); }
    void id3Packet(std::string_view data);
    // Some request failed and no segment was read: the station is not reachable, not unplayable.
    bool nothingReached() const { return failedOpens_ > 0 && segmentsRead_ == 0; }

private:
    struct File;
    static int open(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
    static int close(AVFormatContext* context, AVIOContext* pb);
    static int read(void* opaque, uint8_t* buf, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    void firstBytes(File& file, std::string_view bytes);
    void playlistRead(File& file);
    void title(const std::string& text);

    Options options_;
    TitleSink onTitle_;
    std::map<std::string, std::string> segmentTitles_; // of the latest playlist read, by address
    std::string current_;
    int failedOpens_ = 0;
    int segmentsRead_ = 0;
};

} // namespace Player
