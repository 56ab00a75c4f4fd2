#pragma once
// HLS stations for tests: segments and playlists made by `ffmpeg -f hls`, served by TestHttpServer
// as a finished playlist or as a live one whose window moves on with the clock, and the same audio
// with timed ID3 titles in the stream.
//
// Threads: the make functions block while ffmpeg runs (any thread); serve registers handlers (any
// thread), which then run on the server's connection threads.

#include <map>
#include <string>
#include <vector>

#include "TestHttpServer.h"

namespace testsupport {

struct HlsFixture {
    std::string folder;               // the playlist "index.m3u8", its segments (and init section)
    std::vector<std::string> segments; // file names in play order
    std::vector<std::string> durations; // their #EXTINF durations as ffmpeg wrote them
    double segmentSeconds = 0;        // the target duration
};

// `ffmpeg <input> -f hls` into a fresh folder, with `hlsOptions` (segment type, names). Segments of
// `seconds` each. Empty folder on failure.
HlsFixture makeHls(const std::string& name, const std::string& input, const std::string& hlsOptions, int seconds = 1);

// The fixture's audio remuxed with a timed ID3 stream carrying `titles` (seconds from the start
// -> "Artist - Title"), then segmented by `ffmpeg -f hls` into TS.
HlsFixture makeHlsWithTimedId3(const std::string& name, const std::string& adtsFile, const std::map<double, std::string>& titles,
                               int seconds = 1);
// False when the FFmpeg the tests link has no MPEG-TS muxer for it (the slim build has none).
bool canMakeHlsWithTimedId3();

// The fixture's segments as packed audio: each TS segment remuxed to ADTS ("segN.aac") behind an
// ID3 tag naming `titles[N]` (no tag where none is given).
HlsFixture makePackedAudio(const std::string& name, const HlsFixture& ts, const std::map<size_t, std::string>& titles);

// An ID3v2.4 tag with a TPE1 and a TIT2 frame (either may be empty and is then left out).
std::string id3Tag(const std::string& artist, const std::string& title);

struct HlsServeOptions {
    // Each segment's #EXTINF title (by index; missing ones keep an empty title).
    std::map<size_t, std::string> extinfTitles;
    bool absoluteSegmentUrls = false; // segment addresses with scheme and host instead of relative
    // Live: no end tag, a window of `window` segments that moves on one segment per segment
    // duration from the first request; it stops at the last segment.
    bool live = false;
    size_t window = 3;
    int segmentDelayMs = 0;           // every segment request waits this long before its answer
};

// Serves the fixture under `prefix` ("/hls/" gives "/hls/index.m3u8" and "/hls/<segment>").
void serveHls(TestHttpServer& server, const std::string& prefix, const HlsFixture& fixture, HlsServeOptions options = {});

} // namespace testsupport
