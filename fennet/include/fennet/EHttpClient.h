#pragma once
// Blocking HTTP/1.0 GET, directly or through an HTTP proxy (optionally with Basic proxy
// authentication), following redirects. "https://" URLs go over TLS with the certificate chain and
// the host name verified; a certificate that fails verification fails the request.
//
// Threads: a client serves one request at a time and is used by one thread; every caller creates
// its own client on a worker thread. No locks are held or taken. `get` and `download` block until
// the server closes the connection or a bound below is hit. Failures are return values.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fennet/EBuffer.h"
#include "fennet/ECancelToken.h"
#include "fennet/EString.h"

namespace fennet {

class EHttpClientConnection;

// A request URL split as the client uses it.
struct EHttpUrl {
    bool tls = false;      // "https://"
    EString host;          // without port; an IPv6 literal without its brackets
    int port = 0;
    EString path;          // from the first "/" after the host, "/" when there is none
    EString hostHeader;    // the host as the "Host" header names it (IPv6 literals in brackets)
    EString origin;        // the URL's text before its path: scheme, host and port as written
};

// Splits "http://host[:port][/path]" or "https://..." (scheme case-sensitive). False for another
// scheme, an empty host, a port outside 1..65535 (a missing or non-numeric port reads as 0), a host
// over 255 characters, or control characters anywhere in the URL (they would let a URL taken from a
// playlist add its own request headers). Pure function, any thread.
bool parseHttpUrl(const EString& url, EHttpUrl& out);

// What a complete response held in memory amounts to; the client's own reading uses this.
struct EHttpReplyInfo {
    enum Kind { Failure, Success, Redirect };
    Kind kind = Failure;
    size_t bodyOffset = 0;  // Success: first byte after the first "\r\n\r\n"
    std::string location;   // Redirect: the text after the first "Location: " up to CR or LF
};

// The status search: the text up to the first zero byte is searched, case-sensitive and anywhere,
// first for "HTTP/1.1 200 OK" / "HTTP/1.0 200 OK" (success), then for "HTTP/1.1 301", "302" or
// "307" (redirect, needs a "Location: "). A success without a blank line ending the headers, or
// with a body shorter than its Content-Length (a truncated transfer), is a failure. Pure function.
EHttpReplyInfo classifyHttpReply(const uint8_t* data, size_t size);

// Takes a complete response the way get does. Success: the head is removed, response holds the
// body. Redirect: next is the URL to fetch (a Location that is a bare path is taken on the
// requested URL's origin). Failure: response is left as it is. Pure function.
EHttpReplyInfo::Kind takeHttpReply(const EHttpUrl& requested, EBuffer& response, EString& next);

class EHttpClient {
public:
    // What a head check makes of a response so far.
    enum class HeadVerdict { Undecided, Take, Refuse };
    // Called on the requesting thread with the head of a response (status line and header lines,
    // the blank line excluded) and the body bytes received so far: once the head is complete and
    // again after every further block, until it returns Take (the rest is read as usual) or Refuse
    // (the request ends at once). Redirect responses are checked too.
    using HeadCheck = std::function<HeadVerdict(std::string_view head, std::string_view body)>;
    // How the last get ended.
    enum class Ending {
        Complete,    // a whole response was received (get's result tells success from failure)
        Failed,      // not sent, refused, broken off, timed out or cancelled
        HeadRefused, // the head check refused it: response holds the body received so far
        TooLarge,    // the response outgrew the size bound: response holds the body received so far
        Deadline,    // the whole request's deadline passed
    };

    static constexpr int kMaxRedirects = 8;                  // redirects followed in a row
    static constexpr int kMaxTargetLength = 255;             // request target (path or proxied URL)
    static constexpr int kMaxRequestLength = 1023;           // the formatted request
    static constexpr size_t kReceiveBlock = 10000;
    static constexpr int kDefaultConnectTimeoutMs = 15000;   // per connection attempt
    static constexpr int kDefaultReceiveTimeoutMs = 20000;   // without a byte arriving (or leaving)
    static constexpr size_t kDefaultMaxResponseSize = 16u << 20;

    // proxy: empty (direct), a host name, or "user:password@host"; the text before the last "@"
    // is the credentials, sent Base64-encoded in the locale's narrow character set. proxyPort is
    // the proxy's port (a proxy with port 0 fails every request).
    EHttpClient(const EString& userAgent, const EString& proxy = EString(), int proxyPort = 0);
    ~EHttpClient();
    EHttpClient(const EHttpClient&) = delete;
    EHttpClient& operator=(const EHttpClient&) = delete;

    // Fetches url. True: response holds the body. False: for an unrecognised status response holds
    // the whole response, headers included; after a failure while receiving, what arrived before
    // it; when no request was sent (bad URL, refused, unreachable, TLS refused) it is unchanged.
    // acceptCompression only adds "Accept-Encoding: deflate,gzip"; bodies are never decoded.
    bool get(const EString& url, EBuffer& response, bool acceptCompression);
    // get into a buffer of its own, then writes it to path (created or truncated). The file is
    // untouched when the request fails.
    bool download(const EString& url, const EString& path, bool acceptCompression);

    // Bounds, settable so tests can use short ones. Call before get.
    void setTimeouts(int connectMs, int receiveMs);
    void setMaxResponseSize(size_t bytes);
    // Once the token is cancelled (by any thread) the request fails at once, name resolution
    // excepted, and no new one starts.
    void setCancel(ECancelToken cancel);
    // Bounds a whole get, redirects included, to this many milliseconds from its start (0: none);
    // name resolution excepted.
    void setDeadline(int ms);
    void setHeadCheck(HeadCheck check);
    Ending lastEnding() const { return ending_; }
    // The address the last successful get was answered from, after its redirects.
    const EString& lastUrl() const { return lastUrl_; }
    // Certificates of this file (PEM) are trusted instead of the system store. The system store is
    // OpenSSL's default paths, which honour SSL_CERT_FILE and SSL_CERT_DIR.
    void setCaFile(const EString& path);

    const EString& proxyHost() const { return proxyHost_; }
    int proxyPort() const { return proxyPort_; }
    bool hasProxyCredentials() const { return !credentials_.empty(); }

private:
    bool fetch(const EString& url, EBuffer& response, bool acceptCompression, int redirectsLeft);
    // The receive loop of one response; false when it ended early (ending_ says why).
    bool receiveResponse(EHttpClientConnection& conn, EBuffer& response);

    std::string userAgent_;    // narrow
    EString proxyHost_;
    std::string credentials_;  // Base64, never logged
    int proxyPort_ = 0;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    int receiveTimeoutMs_ = kDefaultReceiveTimeoutMs;
    size_t maxResponseSize_ = kDefaultMaxResponseSize;
    std::string caFile_;
    ECancelToken cancel_;
    int deadlineMs_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    HeadCheck headCheck_;
    Ending ending_ = Ending::Failed;
    EString lastUrl_;
};

} // namespace fennet
