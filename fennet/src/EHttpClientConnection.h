#pragma once
// One TCP connection of the HTTP client, optionally carrying TLS. The socket stays non-blocking and
// every wait is a poll with the client's time-outs, so no step can hang; TLS runs over memory BIOs
// so all socket writes go through send(MSG_NOSIGNAL) and a vanished peer is an error, not SIGPIPE.
//
// Threads: used by the one thread running the request. Blocking calls block at most for the
// time-outs given at construction (name resolution excepted: the system resolver's own bounds),
// and end at once when the cancel token is cancelled by another thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fennet/ECancelToken.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace fennet {

class EHttpClientConnection {
public:
    EHttpClientConnection(int connectTimeoutMs, int ioTimeoutMs, ECancelToken cancel = {});
    ~EHttpClientConnection();
    EHttpClientConnection(const EHttpClientConnection&) = delete;
    EHttpClientConnection& operator=(const EHttpClientConnection&) = delete;

    // No wait of this connection lasts beyond this point in time (a whole request's bound).
    void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    // Resolves host (IPv4 and IPv6) and tries its addresses in order until one connects.
    bool connect(const std::string& host, int port);
    // TLS handshake on the open connection. The peer must present a chain to a trusted authority
    // (caFile, or the system store when empty) for host (a name, or a literal address).
    bool startTls(const std::string& host, const std::string& caFile);
    bool sendAll(const void* bytes, size_t count);
    // Bytes received (> 0), 0 when the peer closed the connection, -1 on error or time-out.
    long receive(uint8_t* buffer, size_t capacity);
    void close();

private:
    bool sendRaw(const void* bytes, size_t count);
    long receiveRaw(uint8_t* buffer, size_t capacity);
    bool flushTls();
    // Runs one TLS operation until it completes; its result, 0 for a closed connection, -1 error.
    template <typename Op>
    int driveTls(Op op);

    int connectTimeoutMs_;
    int ioTimeoutMs_;
    const ECancelToken cancel_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

} // namespace fennet
