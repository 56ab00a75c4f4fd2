#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fennet/EHttpClient.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

using fennet::EBuffer;
using fennet::EHttpClient;
using fennet::EString;
using testsupport::HttpConnection;
using testsupport::HttpRequest;
using testsupport::ScriptedResponse;
using testsupport::TestCertificates;
using testsupport::TestHttpServer;
using testsupport::TlsFiles;

namespace {

std::string text(const EBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

class HttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs = new TestCertificates;
        std::string why;
        ASSERT_TRUE(certs->create(&why)) << why;
    }
    static void TearDownTestSuite() {
        delete certs;
        certs = nullptr;
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // A TLS server with cert answering /secure.
    void startTls(TestHttpServer& server, const TlsFiles& cert) {
        std::string why;
        ASSERT_TRUE(server.start(&cert, "127.0.0.1", &why)) << why;
        server.route("/secure", ScriptedResponse::ok("secret list"));
    }
    bool get(EHttpClient& c, const std::string& url, EBuffer& out, bool trustTestCa = true) {
        c.setTimeouts(5000, 5000);
        if (trustTestCa) c.setCaFile(EString::fromUtf8(certs->caFile()));
        return c.get(EString::fromUtf8(url), out, false);
    }

    static TestCertificates* certs;
};
TestCertificates* HttpsTest::certs = nullptr;

TEST_F(HttpsTest, VerifiedAgainstTheTestAuthority) {
    TestHttpServer server;
    startTls(server, certs->server());
    EHttpClient c(u"Ravlune Radio v0.4.4");
    EBuffer out;
    ASSERT_TRUE(get(c, server.url("/secure"), out));
    EXPECT_EQ(text(out), "secret list");
    const std::string byName = "https://localhost:" + std::to_string(server.port()) + "/secure";
    ASSERT_TRUE(get(c, byName, out));
    EXPECT_EQ(text(out), "secret list");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].head, "GET /secure HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(requests[0].serverName, ""); // no SNI for an address
    EXPECT_EQ(requests[1].serverName, "localhost");
}

TEST_F(HttpsTest, TrustFromSslCertFile) {
    TestHttpServer server;
    startTls(server, certs->server());
    EHttpClient c(u"Ravlune Radio v0.4.4");
    EBuffer out;
    // The system store does not know the test authority...
    EXPECT_FALSE(get(c, server.url("/secure"), out, false));
    // ...but OpenSSL's default paths honour SSL_CERT_FILE.
    setenv("SSL_CERT_FILE", certs->caFile().c_str(), 1);
    EHttpClient viaEnvironment(u"Ravlune Radio v0.4.4");
    EXPECT_TRUE(get(viaEnvironment, server.url("/secure"), out, false));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpsTest, CertificatesThatFailVerificationAreRefused) {
    struct Case {
        const char* name;
        const TlsFiles* cert;
    } cases[] = {
        {"self-signed", &certs->untrusted()},
        {"another host name", &certs->otherHost()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TestHttpServer server;
        startTls(server, *k.cert);
        EHttpClient c(u"Ravlune Radio v0.4.4");
        EBuffer out;
        EXPECT_FALSE(get(c, server.url("/secure"), out));
        EXPECT_FALSE(get(c, "https://localhost:" + std::to_string(server.port()) + "/secure", out));
        EXPECT_EQ(server.requestCount(), 0u); // nothing was sent over the refused connection
        EXPECT_EQ(server.connectionCount(), 2u);
    }
    // An authority file that cannot be read trusts nothing.
    TestHttpServer server;
    startTls(server, certs->server());
    EHttpClient c(u"Ravlune Radio v0.4.4");
    c.setCaFile(u"/nonexistent/ca.pem");
    EBuffer out;
    EXPECT_FALSE(c.get(EString::fromUtf8(server.url("/secure")), out, false));
}

TEST_F(HttpsTest, PlainHttpToATlsServerAndTlsToAPlainServerFail) {
    TestHttpServer secure;
    startTls(secure, certs->server());
    TestHttpServer plain;
    ASSERT_TRUE(plain.start());
    plain.route("/secure", ScriptedResponse::ok("plain"));
    EHttpClient c(u"Ravlune Radio v0.4.4");
    c.setCaFile(EString::fromUtf8(certs->caFile()));
    c.setTimeouts(5000, 1000); // the plain server waits for a request head and never answers the hello
    EBuffer out;
    EXPECT_FALSE(c.get(EString::fromUtf8("http://127.0.0.1:" + std::to_string(secure.port()) + "/secure"), out, false));
    EXPECT_FALSE(c.get(EString::fromUtf8("https://127.0.0.1:" + std::to_string(plain.port()) + "/secure"), out, false));
}

// Copies bytes both ways between the proxy connection and the TLS server until either side ends.
void relay(HttpConnection& conn, int upstreamPort) {
    int up = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(upstreamPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(up);
        return;
    }
    std::string fromClient = conn.pending;
    bool open = conn.write("HTTP/1.0 200 Connection established\r\n\r\n");
    while (open) {
        if (!fromClient.empty() && ::send(up, fromClient.data(), fromClient.size(), MSG_NOSIGNAL) !=
                                       static_cast<ssize_t>(fromClient.size()))
            break;
        fromClient.clear();
        open = conn.read(fromClient, 10);
        pollfd p{up, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char block[16384];
            ssize_t n = ::recv(up, block, sizeof block, 0);
            open = n > 0 && conn.write(std::string_view(block, static_cast<size_t>(n)));
        }
    }
    ::close(up);
}

TEST_F(HttpsTest, ThroughAProxyTunnel) {
    TestHttpServer secure;
    startTls(secure, certs->server());
    TestHttpServer proxy;
    ASSERT_TRUE(proxy.start());
    const std::string authority = "127.0.0.1:" + std::to_string(secure.port());
    const int securePort = secure.port();
    proxy.route(authority, [securePort](HttpConnection& conn, const HttpRequest&) { relay(conn, securePort); });

    EHttpClient c(u"Ravlune Radio v0.4.4", u"user:pw@127.0.0.1", proxy.port());
    EBuffer out;
    ASSERT_TRUE(get(c, secure.url("/secure"), out));
    EXPECT_EQ(text(out), "secret list");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].head, "CONNECT " + authority + " HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: " +
                                            authority + "\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n");
    // The proxy's credentials stay with the proxy.
    ASSERT_EQ(secure.requestCount(), 1u);
    EXPECT_EQ(secure.requests()[0].head, "GET /secure HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: 127.0.0.1\r\n\r\n");

    // A proxy that refuses the tunnel fails the request.
    proxy.route(authority, ScriptedResponse::status("HTTP/1.0 403 Forbidden"));
    EXPECT_FALSE(get(c, secure.url("/secure"), out));
    EXPECT_EQ(secure.requestCount(), 1u);
}

} // namespace
