#pragma once
// Finds the comments of each new logical stream in a chained Ogg stream of Opus or FLAC, which
// FFmpeg's demuxer does not announce (it does for Vorbis): the received bytes are followed page
// by page, and when a stream that began after the first one has its comment packet complete, its
// comments are handed out with the byte position of that stream's first page.
// Producer side only (the thread that reads the network); not thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Player {

class OggChainComments {
public:
    struct Found {
        int64_t position; // of the first page of the logical stream they belong to
        std::vector<std::string> comments; // "KEY=value"
    };

    // Bytes as received, position the stream position of data[0]. Returns comments completed in
    // this block, oldest first.
    std::vector<Found> feed(const uint8_t* data, size_t length, int64_t position);

private:
    void page(const uint8_t* page, int64_t position);

    std::string pending_;  // the start of a page not complete yet
    int64_t pendingAt_ = 0;
    bool synced_ = false;
    int streams_ = 0;       // logical streams begun since the watch started
    uint32_t serial_ = 0;   // of the newest stream
    int64_t streamAt_ = 0;
    bool waiting_ = false;  // its comment packet has not come yet
    std::string packet_;    // the packet being put together from its pages
    int packets_ = 0;       // complete packets of the newest stream
    std::vector<Found> found_;
};

// The comment list of a Vorbis comment structure (vendor, count, entries); empty when malformed.
std::vector<std::string> parseVorbisComments(const uint8_t* data, size_t size);

} // namespace Player
