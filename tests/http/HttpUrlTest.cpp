#include <gtest/gtest.h>

#include "fennet/EHttpClient.h"

using fennet::EHttpUrl;
using fennet::EString;

namespace {

struct GoodUrl {
    const char* url;
    bool tls;
    const char* host;
    int port;
    const char* path;
    const char* hostHeader;
    const char* origin;
};

TEST(HttpUrl, SplitsHostPortAndPath) {
    const GoodUrl cases[] = {
        {"http://radio.example:8000/list.pls", false, "radio.example", 8000, "/list.pls", "radio.example", "http://radio.example:8000"},
        {"http://radio.example", false, "radio.example", 80, "/", "radio.example", "http://radio.example"},
        {"http://radio.example/", false, "radio.example", 80, "/", "radio.example", "http://radio.example"},
        {"http://radio.example:8000", false, "radio.example", 8000, "/", "radio.example", "http://radio.example:8000"},
        {"http://h/a/b?c=d:e", false, "h", 80, "/a/b?c=d:e", "h", "http://h"},
        {"https://secure.example/x", true, "secure.example", 443, "/x", "secure.example", "https://secure.example"},
        {"https://secure.example:8443", true, "secure.example", 8443, "/", "secure.example", "https://secure.example:8443"},
        {"http://[::1]:8080/a", false, "::1", 8080, "/a", "[::1]", "http://[::1]:8080"},
        {"http://[::1]/", false, "::1", 80, "/", "[::1]", "http://[::1]"},
        // The port is read like a settings integer: digits up to the first non-digit.
        {"http://h:81x/p", false, "h", 81, "/p", "h", "http://h:81x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EHttpUrl u;
        ASSERT_TRUE(fennet::parseHttpUrl(EString::fromUtf8(c.url), u));
        EXPECT_EQ(u.tls, c.tls);
        EXPECT_EQ(u.host.toUtf8(), c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.path.toUtf8(), c.path);
        EXPECT_EQ(u.hostHeader.toUtf8(), c.hostHeader);
        EXPECT_EQ(u.origin.toUtf8(), c.origin);
    }
}

TEST(HttpUrl, RefusesBadUrls) {
    const std::string longHost(256, 'h');
    const std::string cases[] = {
        "HTTP://radio.example/",     // the scheme is case-sensitive
        "Https://radio.example/",
        "ftp://radio.example/",
        "radio.example/list.pls",
        "",
        "http://",
        "http:///path",
        "http://:8000/",
        "http://h:/",                // a missing port reads as 0
        "http://h:0/",
        "http://h:abc/",
        "http://h:-1/",
        "http://h:65536/",
        "http://h:99999999999/",
        "http://" + longHost + "/",
        "http://h/a\r\nX-Injected: 1",
        "http://h/a\nb",
        "http://h/\x7f",
        "http://[::1/",
        "http://[::1]x/",
        "http://[]/",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        EHttpUrl u;
        EXPECT_FALSE(fennet::parseHttpUrl(EString::fromUtf8(url), u));
    }
}

TEST(HttpUrl, HostOfExactly255CharactersIsAccepted) {
    EHttpUrl u;
    ASSERT_TRUE(fennet::parseHttpUrl(EString::fromUtf8("http://" + std::string(255, 'h') + "/"), u));
    EXPECT_EQ(u.host.length(), 255);
}

} // namespace
