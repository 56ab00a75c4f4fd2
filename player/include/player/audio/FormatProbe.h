#pragma once
// Picks the demuxer for a stream from its first bytes the way FFmpeg's own probe does (2 KiB, then
// twice as much each round up to 1 MiB, until one demuxer is sure enough), with one addition: when
// the server's Content-Type names the demuxer, the score its probe gives a run of whole frames
// that does not begin the data (AVPROBE_SCORE_EXTENSION / 2) is enough. An MP3 or ADTS station
// joined in the middle of a frame scores no higher until the probe has seen about 200 frames,
// which on a live stream holds the start up by seconds once the server's burst is used up.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVInputFormat;

namespace Player {

struct ProbeResult {
    const AVInputFormat* format = nullptr; // null: no demuxer recognised the bytes (or error set)
    int error = 0;                         // the reader's AVERROR when it failed before the end
};

// Reads through `read` (FFmpeg read-callback semantics: a byte count, 0 or AVERROR_EOF at the end,
// another negative AVERROR on failure) and leaves every byte it read in `bytes`, for the demuxer
// to read first. `name` is the URL (its extension counts, as in FFmpeg); `contentType` the
// server's Content-Type, empty if none. Calling thread; blocks as long as `read` does.
ProbeResult probeFormat(const std::function<int(uint8_t*, int)>& read, const std::string& name,
                        const std::string& contentType, std::vector<uint8_t>& bytes);

} // namespace Player
