#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fennet/EHttpClient.h"

using fennet::EBuffer;
using fennet::EHttpClient;
using fennet::EString;

namespace {

// A loopback listener that never accepts and whose queue is full: Linux drops further SYNs (with
// the default tcp_abort_on_overflow=0), so a connect to it neither succeeds nor fails until the
// client gives up.
class FullListener {
public:
    FullListener() = default;
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    ~FullListener() {
        for (int fd : queued_) ::close(fd);
        if (listenFd_ >= 0) ::close(listenFd_);
    }

    // False when the kernel keeps completing connections (the trick does not work here).
    bool open() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listenFd_, 0) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        // Connect until one hangs: the queue is then full. The one that hangs is dropped again.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, 500) == 0) {
                ::close(fd);
                return true;
            }
            queued_.push_back(fd);
        }
        return false;
    }

    int port() const { return port_; }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> queued_;
};

} // namespace

TEST(HttpConnectTimeoutTest, UnansweredConnectEndsAsFailure) {
    FullListener listener;
    if (!listener.open()) GTEST_SKIP() << "this kernel completes every loopback connection; nothing to time out";
    const std::string base = "127.0.0.1:" + std::to_string(listener.port());

    struct Case {
        const char* name;
        std::string url;
        std::string proxy;
    };
    const Case cases[] = {
        {"direct", "http://" + base + "/listen.pls", ""},
        {"tls", "https://" + base + "/listen.pls", ""},
        {"through the proxy", "http://radio.invalid/listen.pls", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EHttpClient client(u"Ravlune Radio v0.4.4", EString::fromUtf8(c.proxy), c.proxy.empty() ? 0 : listener.port());
        client.setTimeouts(300, 5000);
        EBuffer response;
        response.append(reinterpret_cast<const uint8_t*>("kept"), 4);
        EXPECT_FALSE(client.get(EString::fromUtf8(c.url), response, false));
        EXPECT_EQ(response.size(), 4u); // no request was sent
    }
}
