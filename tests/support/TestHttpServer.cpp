#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace testsupport {

namespace {

constexpr int kStepMs = 20;
constexpr int kRequestHeadTimeoutMs = 10000;
constexpr size_t kMaxRequestHead = 64 * 1024;

// The TLS side writes through write(2); a peer that has gone must give an error, not SIGPIPE.
void ignoreSigpipe() {
    static const bool done = [] { std::signal(SIGPIPE, SIG_IGN); return true; }();
    (void)done;
}

} // namespace

// ---- HttpConnection ----

bool HttpConnection::stopping() const { return stopping_.load(); }

bool HttpConnection::sleepFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, kStepMs)));
    }
    return false;
}

// One poll step for events; false on a stop or a dead socket.
bool HttpConnection::waitFor(short events) {
    if (fd_ < 0 || stopping()) return false;
    pollfd p{fd_, events, 0};
    int r = ::poll(&p, 1, kStepMs);
    if (r < 0 && errno != EINTR) return false;
    return !stopping();
}

bool HttpConnection::handshake() {
    while (true) {
        int r = SSL_accept(ssl_);
        if (r == 1) return true;
        int e = SSL_get_error(ssl_, r);
        if (e == SSL_ERROR_WANT_READ) { if (!waitFor(POLLIN)) return false; }
        else if (e == SSL_ERROR_WANT_WRITE) { if (!waitFor(POLLOUT)) return false; }
        else return false;
    }
}

bool HttpConnection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0 || stopping()) return false;
        if (ssl_) {
            size_t written = 0;
            int r = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written);
            if (r == 1) { bytes.remove_prefix(written); continue; }
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_WRITE) { if (!waitFor(POLLOUT)) return false; }
            else if (e == SSL_ERROR_WANT_READ) { if (!waitFor(POLLIN)) return false; }
            else return false;
        } else {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) { bytes.remove_prefix(static_cast<size_t>(n)); continue; }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (!waitFor(POLLOUT)) return false;
            } else {
                return false;
            }
        }
    }
    return true;
}

bool HttpConnection::read(std::string& out, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char block[16384];
    while (true) {
        if (fd_ < 0 || stopping()) return false;
        if (ssl_) {
            size_t got = 0;
            int r = SSL_read_ex(ssl_, block, sizeof block, &got);
            if (r == 1) { out.append(block, got); return true; }
            int e = SSL_get_error(ssl_, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
        } else {
            ssize_t n = ::recv(fd_, block, sizeof block, 0);
            if (n > 0) { out.append(block, static_cast<size_t>(n)); return true; }
            if (n == 0) return false;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        }
        if (std::chrono::steady_clock::now() >= end) return true;
        if (!waitFor(POLLIN)) return false;
    }
}

void HttpConnection::close() {
    if (fd_ < 0) return;
    if (ssl_) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    ::close(fd_);
    fd_ = -1;
}

// ---- ScriptedResponse ----

ScriptedResponse ScriptedResponse::ok(std::string body, std::vector<std::string> headers) {
    ScriptedResponse r;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

ScriptedResponse ScriptedResponse::status(std::string statusLine, std::string body) {
    ScriptedResponse r;
    r.statusLine = std::move(statusLine);
    r.body = std::move(body);
    return r;
}

ScriptedResponse ScriptedResponse::redirect(std::string statusLine, std::string location) {
    ScriptedResponse r;
    r.statusLine = std::move(statusLine);
    r.headers = {"Location: " + location};
    return r;
}

ScriptedResponse ScriptedResponse::rawBytes(std::string bytes) {
    ScriptedResponse r;
    r.raw = std::move(bytes);
    return r;
}

// ---- TestHttpServer ----

TestHttpServer::~TestHttpServer() { stop(); }

bool TestHttpServer::start(const TlsFiles* tls, const std::string& address, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        stop();
        return false;
    };
    ignoreSigpipe();
    ipv6_ = address.find(':') != std::string::npos;
    if (tls) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, tls->certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return fail("cannot load the TLS certificate " + tls->certFile);
    }
    listenFd_ = ::socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return fail("socket");
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len;
    if (ipv6_) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        if (inet_pton(AF_INET6, address.c_str(), &a->sin6_addr) != 1) return fail("bad address " + address);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        if (inet_pton(AF_INET, address.c_str(), &a->sin_addr) != 1) return fail("bad address " + address);
        len = sizeof *a;
    }
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&ss), len) != 0) return fail("bind " + address);
    if (::listen(listenFd_, 64) != 0) return fail("listen");
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return fail("getsockname");
    port_ = ntohs(ipv6_ ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    fcntl(listenFd_, F_SETFL, O_NONBLOCK);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TestHttpServer::stop() {
    stopping_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(lock_);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    if (tls_) SSL_CTX_free(tls_);
    tls_ = nullptr;
}

std::string TestHttpServer::baseUrl() const {
    std::string host = ipv6_ ? "[::1]" : "127.0.0.1";
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

void TestHttpServer::route(const std::string& target, ScriptedResponse response) {
    route(target, [response](HttpConnection& conn, const HttpRequest&) { answer(conn, response); });
}

void TestHttpServer::route(const std::string& target, HttpHandler handler) {
    std::lock_guard<std::mutex> g(lock_);
    routes_[target] = std::move(handler);
}

void TestHttpServer::setFallback(HttpHandler handler) {
    std::lock_guard<std::mutex> g(lock_);
    fallback_ = std::move(handler);
}

std::vector<HttpRequest> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

size_t TestHttpServer::requestCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_.size();
}

size_t TestHttpServer::requestCount(const std::string& target) const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const HttpRequest& r) { return r.target == target; }));
}

bool TestHttpServer::waitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> g(lock_);
    return requestArrived_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

HttpHandler TestHttpServer::handlerFor(const std::string& target) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = routes_.find(target);
    if (it != routes_.end()) return it->second;
    if (fallback_) return fallback_;
    return [](HttpConnection& conn, const HttpRequest&) {
        answer(conn, ScriptedResponse::status("HTTP/1.0 404 Not Found", "not found"));
    };
}

void TestHttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kStepMs) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        std::lock_guard<std::mutex> g(lock_);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void TestHttpServer::serve(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_);
        if (ssl) SSL_set_fd(ssl, fd);
    }
    HttpConnection conn(fd, ssl, stopping_);
    if (tls_ && (!ssl || !conn.handshake())) {
        ++failedHandshakes_;
        if (ssl) { SSL_free(ssl); conn.ssl_ = nullptr; }  // no close_notify after a failed handshake
        return;
    }

    HttpRequest request;
    if (ssl) {
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        if (name) request.serverName = name;
    }
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestHeadTimeoutMs);
    size_t end = std::string::npos;
    while ((end = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxRequestHead &&
           std::chrono::steady_clock::now() < deadline) {
        if (!conn.read(data, kStepMs * 5)) break;
    }
    request.complete = end != std::string::npos;
    request.head = request.complete ? data.substr(0, end + 4) : data;
    if (request.complete) conn.pending = data.substr(end + 4);
    size_t sp1 = request.head.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : request.head.find(' ', sp1 + 1);
    if (sp2 != std::string::npos) {
        request.method = request.head.substr(0, sp1);
        request.target = request.head.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    if (request.head.empty() && !request.complete) return; // connected and went away
    {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(request);
    }
    requestArrived_.notify_all();
    if (!request.complete) return;
    HttpHandler handler = handlerFor(request.target);
    handler(conn, request);
}

void TestHttpServer::answer(HttpConnection& conn, const ScriptedResponse& response) {
    if (response.delayMs > 0 && !conn.sleepFor(response.delayMs)) return;
    if (response.silent) {
        while (conn.sleepFor(1000)) {}
        return;
    }
    std::string head;
    if (response.raw) {
        head = *response.raw;
    } else {
        head = response.statusLine + "\r\n";
        for (const auto& h : response.headers) head += h + "\r\n";
        head += "\r\n";
        if (!response.endless) head += response.body;
    }
    long long budget = response.closeAfter; // bytes still allowed; negative: unlimited
    auto send = [&](std::string_view bytes) {
        if (budget >= 0 && static_cast<long long>(bytes.size()) > budget) {
            conn.write(bytes.substr(0, static_cast<size_t>(budget)));
            budget = 0;
            return false;
        }
        if (budget >= 0) budget -= static_cast<long long>(bytes.size());
        return conn.write(bytes);
    };
    if (!send(head)) { conn.close(); return; }
    if (response.endless && !response.raw) {
        const std::string chunk = response.body.empty() ? std::string(4096, 'x') : response.body;
        while (send(chunk)) {}
    }
    conn.close();
}

} // namespace testsupport
