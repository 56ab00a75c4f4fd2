#include "EHttpClientConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace fennet {

namespace {

// Waits until fd is ready for events; false on time-out, the deadline, error or cancel. Restarts
// after signals.
bool waitReady(int fd, short events, int timeoutMs, const ECancelToken& cancel, std::chrono::steady_clock::time_point until) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = std::min(Clock::now() + std::chrono::milliseconds(timeoutMs), until);
    while (true) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) left = 0;
        pollfd p{fd, events, 0};
        const int r = cancel.poll(p, static_cast<int>(left));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
        // A time-out ends the wait only once its deadline has passed (poll counts whole
        // milliseconds), so the caller can tell a deadline from a failure by the clock.
        if (r == 0 && (cancel.isCancelled() || Clock::now() >= deadline)) return false;
    }
}

bool isAddressLiteral(const std::string& host) {
    in6_addr a6;
    in_addr a4;
    return inet_pton(AF_INET6, host.c_str(), &a6) == 1 || inet_pton(AF_INET, host.c_str(), &a4) == 1;
}

} // namespace

EHttpClientConnection::EHttpClientConnection(int connectTimeoutMs, int ioTimeoutMs, ECancelToken cancel)
    : connectTimeoutMs_(connectTimeoutMs), ioTimeoutMs_(ioTimeoutMs), cancel_(std::move(cancel)) {}

EHttpClientConnection::~EHttpClientConnection() { close(); }

void EHttpClientConnection::close() {
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    if (ctx_) SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool EHttpClientConnection::connect(const std::string& host, int port) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        bool ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        if (!ok && errno == EINPROGRESS && waitReady(fd, POLLOUT, connectTimeoutMs_, cancel_, deadline_)) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        if (ok) fd_ = fd;
        else ::close(fd);
    }
    freeaddrinfo(found);
    return fd_ >= 0;
}

bool EHttpClientConnection::sendRaw(const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = ::send(fd_, p, count, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            count -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(fd_, POLLOUT, ioTimeoutMs_, cancel_, deadline_)) return false;
        } else {
            return false;
        }
    }
    return true;
}

long EHttpClientConnection::receiveRaw(uint8_t* buffer, size_t capacity) {
    while (true) {
        ssize_t n = ::recv(fd_, buffer, capacity, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!waitReady(fd_, POLLIN, ioTimeoutMs_, cancel_, deadline_)) return -1;
    }
}

bool EHttpClientConnection::flushTls() {
    BIO* out = SSL_get_wbio(ssl_);
    char block[16384];
    while (BIO_ctrl_pending(out) > 0) {
        int n = BIO_read(out, block, sizeof block);
        if (n <= 0 || !sendRaw(block, static_cast<size_t>(n))) return false;
    }
    return true;
}

template <typename Op>
int EHttpClientConnection::driveTls(Op op) {
    bool peerClosed = false;
    while (true) {
        ERR_clear_error();
        int r = op();
        int e = r > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, r);
        if (!flushTls()) return -1;
        if (r > 0) return r;
        if (e == SSL_ERROR_ZERO_RETURN) return 0;
        if (e == SSL_ERROR_WANT_WRITE) continue; // the flush above made room
        if (e != SSL_ERROR_WANT_READ || peerClosed) return -1;
        uint8_t block[16384];
        long n = receiveRaw(block, sizeof block);
        if (n < 0) return -1;
        if (n == 0) {
            // Let the TLS layer see the end: a close without close_notify reads as a plain close
            // (SSL_OP_IGNORE_UNEXPECTED_EOF), as many servers end HTTP/1.0 responses that way.
            BIO_set_mem_eof_return(SSL_get_rbio(ssl_), 0);
            peerClosed = true;
        } else if (BIO_write(SSL_get_rbio(ssl_), block, static_cast<int>(n)) != n) {
            return -1;
        }
    }
}

bool EHttpClientConnection::startTls(const std::string& host, const std::string& caFile) {
    if (fd_ < 0) return false;
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) return false;
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    int loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx_)
                                : SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr);
    if (loaded != 1) return false;

    ssl_ = SSL_new(ctx_);
    if (!ssl_) return false;
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!in || !out) {
        BIO_free(in);
        BIO_free(out);
        return false;
    }
    BIO_set_mem_eof_return(in, -1); // empty means "wait for more", not end of stream
    SSL_set_bio(ssl_, in, out);

    bool named;
    if (isAddressLiteral(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
    } else {
        SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1 && SSL_set1_host(ssl_, host.c_str()) == 1;
    }
    if (!named) return false;
    SSL_set_connect_state(ssl_);
    return driveTls([this] { return SSL_connect(ssl_); }) > 0 && SSL_get_verify_result(ssl_) == X509_V_OK;
}

bool EHttpClientConnection::sendAll(const void* bytes, size_t count) {
    if (fd_ < 0) return false;
    if (!ssl_) return sendRaw(bytes, count);
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        size_t written = 0;
        if (driveTls([&] { return SSL_write_ex(ssl_, p, count, &written); }) <= 0) return false;
        p += written;
        count -= written;
    }
    return true;
}

long EHttpClientConnection::receive(uint8_t* buffer, size_t capacity) {
    if (fd_ < 0) return -1;
    if (!ssl_) return receiveRaw(buffer, capacity);
    size_t got = 0;
    int r = driveTls([&] { return SSL_read_ex(ssl_, buffer, capacity, &got); });
    return r > 0 ? static_cast<long>(got) : r;
}

} // namespace fennet
