#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fennet/ECancelToken.h"
#include "fennet/EHttpClient.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

using fennet::EBuffer;
using fennet::EHttpClient;
using fennet::EString;
using testsupport::HttpConnection;
using testsupport::HttpRequest;
using testsupport::ScriptedResponse;
using testsupport::TestHttpServer;

namespace {

const EString kAgent = u"Ravlune Radio v0.4.4";

std::string text(const EBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }
EString u16(const std::string& s) { return EString::fromUtf8(s); }

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Short bounds so failures come quickly; none of the answers here take long.
    EHttpClient client(const EString& proxy = EString(), int proxyPort = 0) {
        return EHttpClient(kAgent, proxy, proxyPort);
    }
    bool get(EHttpClient& c, const std::string& url, EBuffer& out, bool compress = false) {
        c.setTimeouts(5000, 5000);
        return c.get(u16(url), out, compress);
    }

    TestHttpServer server;
};

TEST_F(HttpClientTest, DirectRequestTextIsExact) {
    server.route("/list.pls", ScriptedResponse::ok("[playlist]"));
    server.route("/", ScriptedResponse::ok("root"));
    EHttpClient c = client();
    EBuffer out;
    ASSERT_TRUE(get(c, server.url("/list.pls"), out));
    EXPECT_EQ(text(out), "[playlist]");
    ASSERT_TRUE(get(c, server.url("/list.pls"), out, true));
    // A URL that ends right after the host asks for "/".
    ASSERT_TRUE(get(c, server.url(""), out));
    EXPECT_EQ(text(out), "root");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].head, "GET /list.pls HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(requests[1].head,
              "GET /list.pls HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: 127.0.0.1\r\n"
              "Accept-Encoding: deflate,gzip\r\n\r\n");
    EXPECT_EQ(requests[2].head, "GET / HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(HttpClientTest, NameWithSeveralAddressesAndIpv6Literal) {
    // "localhost" may resolve to ::1 first; the IPv4-only server must still be reached.
    server.route("/a", ScriptedResponse::ok("v4"));
    EHttpClient c = client();
    EBuffer out;
    ASSERT_TRUE(get(c, "http://localhost:" + std::to_string(server.port()) + "/a", out));
    EXPECT_EQ(text(out), "v4");
    EXPECT_EQ(server.requests().back().head.find("Host: localhost\r\n") != std::string::npos, true);

    TestHttpServer v6;
    std::string why;
    if (!v6.start(nullptr, "::1", &why)) GTEST_SKIP() << "no IPv6 loopback: " << why;
    v6.route("/b", ScriptedResponse::ok("v6"));
    ASSERT_TRUE(get(c, v6.url("/b"), out));
    EXPECT_EQ(text(out), "v6");
    EXPECT_EQ(v6.requests().at(0).head, "GET /b HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: [::1]\r\n\r\n");
}

TEST_F(HttpClientTest, BodyIsDeliveredWhole) {
    const std::string body("a\0b\r\n\r\nc\0", 9);
    server.route("/bin", ScriptedResponse::ok(body, {"Content-Length: 9"}));
    std::string big(300000, 'q'); // many receive blocks
    big[12345] = '\0';
    server.route("/big", ScriptedResponse::ok(big));
    EHttpClient c = client();
    EBuffer out;
    ASSERT_TRUE(get(c, server.url("/bin"), out));
    EXPECT_EQ(text(out), body);
    ASSERT_TRUE(get(c, server.url("/big"), out));
    EXPECT_EQ(text(out), big);
}

TEST_F(HttpClientTest, UnrecognisedStatusFailsAndKeepsTheWholeResponse) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nServer: t\r\n\r\nmissing";
    server.route("/gone", ScriptedResponse::rawBytes(notFound));
    server.route("/old", ScriptedResponse::rawBytes("HTTP/1.0 302 Found\r\nLocation: " + server.url("/gone") + "\r\n\r\n"));
    EHttpClient c = client();
    EBuffer out;
    EXPECT_FALSE(get(c, server.url("/gone"), out));
    EXPECT_EQ(text(out), notFound);
    // A 302 in an HTTP/1.0 status line is not followed.
    EXPECT_FALSE(get(c, server.url("/old"), out));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(HttpClientTest, MalformedAndCutResponsesFail) {
    server.route("/garbage", ScriptedResponse::rawBytes(std::string("\x00\xff\xfe garbage\r\n\r\n", 14)));
    server.route("/nohead", ScriptedResponse::rawBytes("HTTP/1.0 200 OK\r\nServer: t\r\n"));
    server.route("/empty", ScriptedResponse::rawBytes(""));
    ScriptedResponse cut = ScriptedResponse::ok(std::string(5000, 'b'), {"Content-Length: 5000"});
    cut.closeAfter = 1000;
    server.route("/cut", cut);
    // Without a declared length the close is the end of the body, as HTTP/1.0 has it.
    ScriptedResponse closed = ScriptedResponse::ok(std::string(5000, 'b'));
    closed.closeAfter = 19 + 1000; // "HTTP/1.0 200 OK\r\n\r\n" and 1000 body bytes
    server.route("/closed", closed);
    EHttpClient c = client();
    EBuffer out;
    for (const char* path : {"/garbage", "/nohead", "/empty", "/cut"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(get(c, server.url(path), out));
    }
    ASSERT_TRUE(get(c, server.url("/closed"), out));
    EXPECT_EQ(text(out), std::string(1000, 'b'));
}

TEST_F(HttpClientTest, FollowsRedirectsToAnotherServer) {
    TestHttpServer second;
    ASSERT_TRUE(second.start());
    second.route("/final.pls", ScriptedResponse::ok("File1=http://stream/"));
    server.route("/start", ScriptedResponse::redirect("HTTP/1.1 302 Found", second.url("/final.pls")));
    server.route("/moved", ScriptedResponse::redirect("HTTP/1.1 301 Moved Permanently", server.url("/temp")));
    server.route("/temp", ScriptedResponse::redirect("HTTP/1.1 307 Temporary Redirect", "/start"));
    EHttpClient c = client();
    EBuffer out;
    ASSERT_TRUE(get(c, server.url("/moved"), out));
    EXPECT_EQ(text(out), "File1=http://stream/");
    ASSERT_EQ(server.requestCount(), 3u);
    ASSERT_EQ(second.requestCount(), 1u);
    EXPECT_EQ(second.requests()[0].head, "GET /final.pls HTTP/1.0\r\nUser-Agent: Ravlune Radio v0.4.4\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(HttpClientTest, RedirectBoundAndLoop) {
    // A chain of n redirects ends at /r<n>.
    const int limit = EHttpClient::kMaxRedirects;
    for (int i = 0; i <= limit + 1; ++i)
        server.route("/r" + std::to_string(i), ScriptedResponse::redirect("HTTP/1.1 302 Found", server.url("/r" + std::to_string(i + 1))));
    server.route("/r" + std::to_string(limit), ScriptedResponse::ok("made it"));
    server.route("/loop", ScriptedResponse::redirect("HTTP/1.1 302 Found", server.url("/loop")));
    server.route("/bad", ScriptedResponse::redirect("HTTP/1.1 302 Found", "ftp://127.0.0.1/x"));
    EHttpClient c = client();
    EBuffer out;
    ASSERT_TRUE(get(c, server.url("/r0"), out));
    EXPECT_EQ(text(out), "made it");
    EXPECT_EQ(server.requestCount(), static_cast<size_t>(limit + 1));

    EXPECT_FALSE(get(c, server.url("/r-1"), out)); // unrouted: 404
    server.route("/r-1", ScriptedResponse::redirect("HTTP/1.1 302 Found", server.url("/r0")));
    size_t before = server.requestCount();
    EXPECT_FALSE(get(c, server.url("/r-1"), out)); // one redirect too many
    EXPECT_EQ(server.requestCount() - before, static_cast<size_t>(limit + 1));

    before = server.requestCount();
    EXPECT_FALSE(get(c, server.url("/loop"), out));
    EXPECT_EQ(server.requestCount() - before, static_cast<size_t>(limit + 1));
    EXPECT_FALSE(get(c, server.url("/bad"), out));
}

TEST_F(HttpClientTest, SilentServerAndEndlessBodyEndWithinTheBounds) {
    ScriptedResponse silent;
    silent.silent = true;
    server.route("/silent", silent);
    ScriptedResponse endless = ScriptedResponse::ok(std::string(8192, 'e'));
    endless.endless = true;
    server.route("/endless", endless);
    ScriptedResponse slowStart = ScriptedResponse::ok("late");
    slowStart.delayMs = 300;
    server.route("/late", slowStart);

    EHttpClient c = client();
    c.setTimeouts(5000, 400);
    EBuffer out;
    EXPECT_FALSE(c.get(u16(server.url("/silent")), out, false));
    c.setTimeouts(5000, 5000);
    EXPECT_TRUE(c.get(u16(server.url("/late")), out, false));
    EXPECT_EQ(text(out), "late");
    c.setMaxResponseSize(1 << 20);
    EXPECT_FALSE(c.get(u16(server.url("/endless")), out, false));
    EXPECT_LE(out.size(), size_t{1} << 20);
}

TEST_F(HttpClientTest, DeadlineBoundsATricklingAnswer) {
    // A byte every 50 ms: no read ever times out, only the whole request's deadline ends it.
    server.route("/trickle", [](HttpConnection& conn, const HttpRequest&) {
        if (!conn.write("HTTP/1.0 200 OK\r\n\r\n")) return;
        while (conn.write("x") && conn.sleepFor(50)) {
        }
    });
    EHttpClient c = client();
    c.setDeadline(600);
    EBuffer out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(get(c, server.url("/trickle"), out));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(c.lastEnding(), EHttpClient::Ending::Deadline);
    EXPECT_GE(took, std::chrono::milliseconds(550));
    EXPECT_LT(took, std::chrono::milliseconds(3000));

    server.route("/quick", ScriptedResponse::ok("fine"));
    EXPECT_TRUE(get(c, server.url("/quick"), out));
    EXPECT_EQ(c.lastEnding(), EHttpClient::Ending::Complete);
}

TEST_F(HttpClientTest, HeadCheckSeesTheHeadAndEndsTheRequest) {
    ScriptedResponse endless = ScriptedResponse::ok(std::string(4096, '\x01'), {"Content-Type: audio/mpeg"});
    endless.endless = true;
    server.route("/stream", endless);
    server.route("/text", ScriptedResponse::ok("[playlist]\nFile1=http://a/\n"));
    server.route("/moved", ScriptedResponse::redirect("HTTP/1.1 302 Found", server.url("/stream")));

    EHttpClient c = client();
    std::vector<std::string> heads;
    c.setHeadCheck([&](std::string_view head, std::string_view body) {
        heads.emplace_back(head);
        if (head.find("audio/mpeg") == std::string_view::npos) return EHttpClient::HeadVerdict::Take;
        return body.size() < 8 ? EHttpClient::HeadVerdict::Undecided : EHttpClient::HeadVerdict::Refuse;
    });
    EBuffer out;
    EXPECT_FALSE(get(c, server.url("/moved"), out));
    EXPECT_EQ(c.lastEnding(), EHttpClient::Ending::HeadRefused);
    // The body received so far, without the head.
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(out.data()[0], 0x01);
    ASSERT_GE(heads.size(), 2u);
    EXPECT_EQ(heads[0].rfind("HTTP/1.1 302 Found", 0), 0u);
    EXPECT_EQ(heads.back().find("\r\n\r\n"), std::string::npos);

    heads.clear();
    ASSERT_TRUE(get(c, server.url("/text"), out));
    EXPECT_EQ(text(out), "[playlist]\nFile1=http://a/\n");
    EXPECT_EQ(heads.size(), 1u); // taken: not asked again
    EXPECT_EQ(c.lastUrl(), u16(server.url("/text")));

    // Without a head check an oversized body ends as too large, its received part kept.
    c.setHeadCheck({});
    c.setMaxResponseSize(20000);
    EXPECT_FALSE(get(c, server.url("/stream"), out));
    EXPECT_EQ(c.lastEnding(), EHttpClient::Ending::TooLarge);
    ASSERT_GT(out.size(), 0u);
    EXPECT_LE(out.size(), 20000u);
    EXPECT_EQ(out.data()[0], 0x01);
}

TEST_F(HttpClientTest, CancelEndsARequestAtOnce) {
    // Answered after 3 s: a request that the cancel did not end would succeed.
    ScriptedResponse late = ScriptedResponse::ok("late");
    late.delayMs = 3000;
    server.route("/late", late);
    EHttpClient c = client();
    fennet::ECancelSource stop;
    c.setCancel(stop.token());
    std::thread canceller([&] {
        server.waitForRequests(1, 10000);
        stop.cancel();
    });
    EBuffer out;
    EXPECT_FALSE(c.get(u16(server.url("/late")), out, false));
    canceller.join();
    // With its token cancelled no request starts.
    EXPECT_FALSE(c.get(u16(server.url("/late")), out, false));
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(HttpClientTest, RefusedBeforeConnecting) {
    const std::string base = server.url("");
    const std::string cases[] = {
        "http://" + std::string(256, 'h') + ":" + std::to_string(server.port()) + "/",
        base + "/" + std::string(255, 'p'), // target of 256 characters
        base + "/a\r\nX-Injected: yes",
        "https" + base.substr(4) + "/x\n",
        "HTTP" + base.substr(4) + "/",
        "http://127.0.0.1:0/",
    };
    EHttpClient c = client();
    for (const auto& url : cases) {
        SCOPED_TRACE(url.substr(0, 60));
        EBuffer out;
        EXPECT_FALSE(get(c, url, out));
    }
    EXPECT_EQ(server.connectionCount(), 0u);

    // 255 characters is still fine.
    const std::string path = "/" + std::string(254, 'p');
    server.route(path, ScriptedResponse::ok("long"));
    EBuffer out;
    EXPECT_TRUE(get(c, base + path, out));
}

TEST_F(HttpClientTest, NothingListening) {
    TestHttpServer gone;
    ASSERT_TRUE(gone.start());
    const std::string url = gone.url("/x");
    gone.stop();
    EHttpClient c = client();
    EBuffer out;
    EXPECT_FALSE(get(c, url, out));
}

TEST_F(HttpClientTest, DownloadWritesTheBodyAndKeepsTheFileOnFailure) {
    server.route("/presets.xml.gz", ScriptedResponse::ok(std::string("\x1f\x8b\x08\0zz", 6)));
    const testsupport::TempDir dir;
    const std::string file = dir / "presets.xml.gz";
    testsupport::writeFile(file, "old contents");
    EHttpClient c = client();
    c.setTimeouts(5000, 5000);
    EXPECT_FALSE(c.download(u16(server.url("/missing")), u16(file), true));
    EXPECT_EQ(testsupport::readFile(file), "old contents");
    EXPECT_TRUE(c.download(u16(server.url("/presets.xml.gz")), u16(file), true));
    EXPECT_EQ(testsupport::readFile(file), std::string("\x1f\x8b\x08\0zz", 6));
    EXPECT_NE(server.requests().back().head.find("Accept-Encoding: deflate,gzip\r\n"), std::string::npos);
}

} // namespace
