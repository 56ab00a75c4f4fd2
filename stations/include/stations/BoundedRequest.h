#pragma once
// One HTTP GET with bounds on its whole duration and its size, for talking to update servers and
// the station directory, whose answers are not trusted.
//
// Threads: boundedGet blocks its caller (a job's own thread) until the answer is complete, a bound
// is hit or the cancel token is cancelled; it starts and joins one helper thread that watches the
// time.

#include <cstddef>

#include "fennet/EBuffer.h"
#include "fennet/ECancelToken.h"
#include "fennet/EString.h"

namespace fennet {
class EConfig;
}

struct RequestBounds {
    int connectMs = 10000;            // per connection attempt
    int receiveMs = 15000;            // without a byte arriving
    int totalMs = 45000;              // the whole request, redirects included
    size_t maxBytes = 4u << 20;       // the whole answer, headers included
};

struct HttpRequestSettings {
    fennet::EString userAgent;
    fennet::EString proxyHost;        // empty: direct
    int proxyPort = 0;
    RequestBounds bounds;
    fennet::ECancelToken cancel;      // cancelled by the owner to end every request at once
};

// The user agent and the effective proxy of the settings, with default bounds.
HttpRequestSettings httpRequestSettings(fennet::EConfig& settings, const fennet::EString& userAgent);

// True: body holds the answer's body. False: reason says why in a few words for a log line
// ("no complete answer within 45 s", "the answer is larger than 4194304 bytes",
// "the server answered HTTP/1.1 503 Service Unavailable", "no connection").
bool boundedGet(const HttpRequestSettings& request, const fennet::EString& url, bool acceptCompression,
                fennet::EBuffer& body, fennet::EString& reason);
