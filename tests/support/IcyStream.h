#pragma once
// An ICY (Shoutcast/Icecast style) streaming mode for TestHttpServer: serves audio bytes with
// in-stream metadata blocks every `metaint` bytes when the client asks for them, titles scheduled
// at chosen blocks, and optional pacing, a stall and a dropped connection.
//
// Threads: serveIcyStream registers a handler (any thread); the handler runs on the server's
// connection thread. icyWireBytes is pure.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "TestHttpServer.h"

namespace testsupport {

struct IcyStreamOptions {
    std::string audio;                     // the stream's audio bytes
    size_t metaint = 0;                    // 0: never send metadata
    // Block k (1-based) follows the first k * metaint audio bytes. A scheduled block carries
    // "StreamTitle='<title>';"; every other block is empty (length byte 0).
    std::map<size_t, std::string> titles;
    // Raw payloads (already NUL padded or not) for blocks that need exact bytes; win over titles.
    std::map<size_t, std::string> rawBlocks;
    std::string statusLine = "HTTP/1.0 200 OK";
    std::string contentType = "audio/mpeg";
    std::vector<std::string> headers;      // extra header lines, e.g. "icy-name: Test"
    bool contentLength = false;            // send Content-Length (a stream of known length)
    size_t burstBytes = static_cast<size_t>(-1); // audio sent at once before pacing starts
    size_t bytesPerSecond = 0;             // pacing of the rest; 0 = as fast as the peer reads
    size_t stallAt = static_cast<size_t>(-1);    // after this many audio bytes, pause...
    int stallMs = 0;                       // ...this long
    size_t dropAt = static_cast<size_t>(-1);     // close the connection after this many audio bytes
    bool repeat = false;                   // loop the audio for ever (until the peer goes)
};

// "StreamTitle='<title>';" padded with NULs to a multiple of 16, behind its length byte.
std::string icyBlock(const std::string& payload);
std::string icyTitlePayload(const std::string& title);

// The body bytes the handler sends for a client that asked for metadata (ignores pacing, drop
// and repeat). Tests use it to know the wire layout.
std::string icyWireBytes(const IcyStreamOptions& options);

// The handler that serves the stream, for tests that answer some requests otherwise first.
HttpHandler icyStreamHandler(IcyStreamOptions options);

// Serves the stream at `path`. Metadata is interleaved only when the request carries
// "Icy-MetaData: 1" (case-insensitive).
void serveIcyStream(TestHttpServer& server, const std::string& path, IcyStreamOptions options);

} // namespace testsupport
