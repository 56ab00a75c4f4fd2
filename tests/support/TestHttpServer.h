#pragma once
// In-process HTTP (and HTTPS) server on the loopback interface for tests. It records the head of
// every request it receives and answers by request target with scripted responses or with a
// handler that writes bytes with its own timing (streaming fixtures build on that).
//
// Threads: one thread accepts, one thread serves each connection; handlers run on the connection's
// thread. route/setFallback/requests/... may be called from any thread (one internal lock, never
// held while a handler runs). stop() and the destructor block until every thread has ended; every
// blocking step inside the server wakes at least every 20 ms to see a stop.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace testsupport {

// A PEM certificate chain and its private key.
struct TlsFiles {
    std::string certFile;
    std::string keyFile;
};

struct HttpRequest {
    std::string head;    // the exact bytes received up to and including the blank line
    std::string method;  // "GET", "CONNECT", ...
    std::string target;  // as sent: a path, an absolute URL (proxy use) or host:port (CONNECT)
    bool complete = false; // false when the connection ended before the blank line
    std::string serverName; // TLS: the name the client sent (SNI), empty when none
};

class TestHttpServer;

// One accepted connection as a handler sees it. Only the connection's own thread uses it.
class HttpConnection {
public:
    // Writes every byte (blocking, in small steps); false once the peer is gone, the connection
    // was closed or the server is stopping. Nothing is buffered, so there is nothing to flush.
    bool write(std::string_view bytes);
    // Appends what arrives within timeoutMs to out. False when the peer closed, an error happened
    // or the server is stopping; true otherwise (also when nothing arrived in time).
    bool read(std::string& out, int timeoutMs);
    // Sleeps in steps of at most 20 ms; false as soon as the server is stopping.
    bool sleepFor(int ms);
    bool stopping() const;
    // Ends the connection now (TLS: after a close_notify). Later writes fail.
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Bytes that arrived after the request head (a handler that keeps reading starts with these).
    std::string pending;

    HttpConnection(int fd, SSL* ssl, const std::atomic<bool>& stopping) : fd_(fd), ssl_(ssl), stopping_(stopping) {}
    ~HttpConnection() { close(); }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

private:
    friend class TestHttpServer;
    bool waitFor(short events);
    bool handshake();

    int fd_;
    SSL* ssl_;
    const std::atomic<bool>& stopping_;
};

using HttpHandler = std::function<void(HttpConnection&, const HttpRequest&)>;

// A scripted answer. The server sends statusLine, headers and body (or raw instead), honouring the
// timing fields, then closes the connection.
struct ScriptedResponse {
    std::string statusLine = "HTTP/1.0 200 OK";
    std::vector<std::string> headers; // "Name: value", each ended with CR LF by the server
    std::string body;
    std::optional<std::string> raw;   // sent exactly as given instead of the three above
    int delayMs = 0;                  // wait before answering
    bool silent = false;              // accept, read the request, never answer (held until stop)
    bool endless = false;             // after the head, repeat the body until the peer goes
    long long closeAfter = -1;        // close after this many bytes of the whole answer

    static ScriptedResponse ok(std::string body, std::vector<std::string> headers = {});
    // e.g. status("HTTP/1.0 404 Not Found", "not found")
    static ScriptedResponse status(std::string statusLine, std::string body = {});
    // e.g. redirect("HTTP/1.1 302 Found", "http://127.0.0.1:1234/next")
    static ScriptedResponse redirect(std::string statusLine, std::string location);
    static ScriptedResponse rawBytes(std::string bytes);
};

class TestHttpServer {
public:
    TestHttpServer() = default;
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Listens on address ("127.0.0.1" or "::1") at a free port. With tls every connection first
    // completes a TLS handshake with that certificate. False (with a reason) when it cannot.
    bool start(const TlsFiles* tls = nullptr, const std::string& address = "127.0.0.1",
               std::string* error = nullptr);
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https for a TLS server, brackets for IPv6).
    std::string baseUrl() const;
    std::string url(const std::string& path) const { return baseUrl() + path; }

    // Answers requests whose target equals target exactly (a path, an absolute URL, host:port).
    void route(const std::string& target, ScriptedResponse response);
    void route(const std::string& target, HttpHandler handler);
    // Answers every other target; by default "HTTP/1.0 404 Not Found".
    void setFallback(HttpHandler handler);

    // Requests in the order their heads were read (TLS: only after a completed handshake).
    std::vector<HttpRequest> requests() const;
    size_t requestCount() const;
    // Requests for one target.
    size_t requestCount(const std::string& target) const;
    bool waitForRequests(size_t count, int timeoutMs) const;
    // Accepted connections, counting ones that failed their TLS handshake.
    size_t connectionCount() const { return connections_.load(); }
    size_t failedHandshakes() const { return failedHandshakes_.load(); }

    // Sends a scripted answer on conn; usable from handlers that decide at run time.
    static void answer(HttpConnection& conn, const ScriptedResponse& response);

private:
    void acceptLoop();
    void serve(int fd);
    HttpHandler handlerFor(const std::string& target) const;

    std::atomic<bool> stopping_{false};
    std::atomic<size_t> connections_{0};
    std::atomic<size_t> failedHandshakes_{0};
    int listenFd_ = -1;
    int port_ = 0;
    bool ipv6_ = false;
    SSL_CTX* tls_ = nullptr;
    std::thread acceptThread_;

    mutable std::mutex lock_;
    mutable std::condition_variable requestArrived_;
    std::map<std::string, HttpHandler> routes_;
    HttpHandler fallback_;
    std::vector<HttpRequest> requests_;
    std::vector<std::thread> workers_;
};

} // namespace testsupport
