#include <gtest/gtest.h>

#include <string>

#include "fennet/EHttpClient.h"
#include "support/TestHttpServer.h"

using fennet::EBuffer;
using fennet::EHttpClient;
using fennet::EString;
using testsupport::ScriptedResponse;
using testsupport::TestHttpServer;

namespace {

std::string text(const EBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// The fixture plays the proxy: it answers by the absolute target, no forwarding needed.
class HttpProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(proxy.start());
        proxy.route("http://radio.invalid:8000/list.pls", ScriptedResponse::ok("[playlist]"));
    }
    bool get(EHttpClient& c, const char* url, EBuffer& out, bool compress) {
        c.setTimeouts(5000, 5000);
        return c.get(EString::fromUtf8(url), out, compress);
    }
    TestHttpServer proxy;
};

TEST_F(HttpProxyTest, RequestCarriesTheWholeUrlAndTheOriginHost) {
    EHttpClient c(u"Ravlune Radio v0.4.4", u"127.0.0.1", proxy.port());
    EXPECT_FALSE(c.hasProxyCredentials());
    EBuffer out;
    ASSERT_TRUE(get(c, "http://radio.invalid:8000/list.pls", out, false));
    EXPECT_EQ(text(out), "[playlist]");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].head,
              "GET http://radio.invalid:8000/list.pls HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\n"
              "Host: radio.invalid\r\n\r\n");
}

TEST_F(HttpProxyTest, CredentialsComeBeforeAcceptEncoding) {
    EHttpClient c(u"Ravlune Radio v0.4.4", u"user:s3@cr:et@127.0.0.1", proxy.port());
    EXPECT_EQ(c.proxyHost(), EString(u"127.0.0.1"));
    EXPECT_TRUE(c.hasProxyCredentials());
    EBuffer out;
    ASSERT_TRUE(get(c, "http://radio.invalid:8000/list.pls", out, true));
    ASSERT_EQ(proxy.requestCount(), 1u);
    // base64("user:s3@cr:et"): the password keeps its "@"
    EXPECT_EQ(proxy.requests()[0].head,
              "GET http://radio.invalid:8000/list.pls HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\n"
              "Host: radio.invalid\r\nProxy-Authorization: Basic dXNlcjpzM0BjcjpldA==\r\n"
              "Accept-Encoding: deflate,gzip\r\n\r\n");
}

TEST_F(HttpProxyTest, ProxySpecificationIsSplitAtTheLastAt) {
    struct Case {
        const char16_t* spec;
        const char16_t* host;
        bool credentials;
    } cases[] = {
        {u"", u"", false},
        {u"proxy.lan", u"proxy.lan", false},
        {u"a:b@proxy.lan", u"proxy.lan", true},
        {u"a@b:c@d@proxy.lan", u"proxy.lan", true},
        {u"@proxy.lan", u"proxy.lan", false},
    };
    for (const auto& k : cases) {
        EHttpClient c(u"agent", k.spec, 3128);
        EXPECT_EQ(c.proxyHost(), EString(k.host));
        EXPECT_EQ(c.hasProxyCredentials(), k.credentials);
    }
}

TEST_F(HttpProxyTest, WholeUrlCountsAgainstTheTargetLimit) {
    // The path alone would fit, the URL given to the proxy does not.
    const std::string url = "http://radio.invalid:8000/" + std::string(240, 'p');
    EHttpClient c(u"Ravlune Radio v0.4.4", u"127.0.0.1", proxy.port());
    EBuffer out;
    EXPECT_FALSE(get(c, url.c_str(), out, false));
    // A proxy port of 0 fails before connecting.
    EHttpClient noPort(u"Ravlune Radio v0.4.4", u"127.0.0.1", 0);
    EXPECT_FALSE(get(noPort, "http://radio.invalid:8000/list.pls", out, false));
    EXPECT_EQ(proxy.connectionCount(), 0u);
}

} // namespace
