#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/ProgramInfo.h"
#include "PlaylistTestSupport.h"
#include "fennet/EConfig.h"
#include "player/SourceList.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

using fennet::EString;
using testsupport::ScriptedResponse;

namespace {

namespace fs = std::filesystem;

class RetrieveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    EString url(const std::string& path) const { return EString::fromUtf8(server.url(path)); }


    testsupport::TestHttpServer server;
    fennet::EConfig config;
    SourceList sources{config, core::kUserAgent};
};

const char kPls[] = "[playlist]\r\nNumberOfEntries=2\r\nFile1=http://127.0.0.1:9/a\r\nTitle1=A\r\n"
                    "File2=http://127.0.0.1:9/b\r\nVersion=2\r\n";

} // namespace

TEST_F(RetrieveTest, PlsOverHttp) {
    server.route("/listen.pls", ScriptedResponse::ok(kPls));
    sources.setSingle(url("/listen.pls"));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"http://127.0.0.1:9/a", "http://127.0.0.1:9/b"}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].head.find("User-Agent: Ravlune Radio v0.4.4\r\n"), std::string::npos);
    EXPECT_EQ(requests[0].head.find("Accept-Encoding"), std::string::npos);
}

TEST_F(RetrieveTest, FollowsRedirect) {
    server.route("/old.pls", ScriptedResponse::redirect("HTTP/1.1 302 Found", server.url("/listen.pls")));
    server.route("/listen.pls", ScriptedResponse::ok(kPls));
    sources.setSingle(url("/old.pls"));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), u"http://127.0.0.1:9/a");
    EXPECT_EQ(sources.stationUrl(), url("/old.pls"));
}

TEST_F(RetrieveTest, HttpFailureIsAFailedPlaylist) {
    server.route("/gone.pls", ScriptedResponse::ok(""));
    sources.setSingle(url("/missing.pls"));
    EXPECT_FALSE(sources.retrievePlaylist());
    sources.setSingle(url("/gone.pls")); // an empty body holds no source
    EXPECT_FALSE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), url("/gone.pls"));
}

TEST_F(RetrieveTest, NestedPlaylistExpandsInTurn) {
    server.route("/outer.m3u", ScriptedResponse::ok("#EXTM3U\n" + server.url("/inner.pls") + "\nhttp://127.0.0.1:9/c\n"));
    server.route("/inner.pls", ScriptedResponse::ok(kPls));
    sources.setSingle(url("/outer.m3u"));
    ASSERT_TRUE(sources.retrievePlaylist());
    ASSERT_TRUE(sources.isPlaylist());
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.stationUrl(), url("/inner.pls"));
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"http://127.0.0.1:9/a", "http://127.0.0.1:9/b", "http://127.0.0.1:9/c"}));
}

TEST_F(RetrieveTest, SelfListingPlaylistEndsAsFailure) {
    server.route("/self.pls", ScriptedResponse::ok("[playlist]\nFile1=" + server.url("/self.pls") + "\n"));
    sources.setSingle(url("/self.pls"));
    int expansions = 0;
    while (sources.isPlaylist() && sources.retrievePlaylist()) ASSERT_LE(++expansions, SourceList::kMaxPlaylistDepth);
    EXPECT_EQ(expansions, SourceList::kMaxPlaylistDepth);
    EXPECT_EQ(server.requestCount(), static_cast<size_t>(SourceList::kMaxPlaylistDepth));
}

TEST_F(RetrieveTest, SelfListingPlaylistStopsAtTheDownloadBound) {
    // Eight entries naming the list itself: bounded by depth alone, some 4700 downloads.
    std::string selfListing = "[playlist]\n";
    for (int i = 1; i <= 8; ++i) selfListing += "File" + std::to_string(i) + "=" + server.url("/self.pls") + "\n";
    server.route("/self.pls", ScriptedResponse::ok(selfListing));
    sources.setSingle(url("/self.pls"));

    // Walked as the connect loop walks it: expand while it can, else the entry is a failed playlist.
    int expansions = 0;
    for (;;) {
        if (sources.isPlaylist() && sources.retrievePlaylist()) {
            ASSERT_LE(++expansions, SourceList::kMaxPlaylistDownloads);
            continue;
        }
        ASSERT_TRUE(sources.isPlaylist());
        if (!sources.hasNext()) break;
        sources.next();
    }
    EXPECT_EQ(expansions, SourceList::kMaxPlaylistDownloads);
    EXPECT_EQ(server.requestCount(), static_cast<size_t>(SourceList::kMaxPlaylistDownloads));

    sources.rewind(); // a new start from the given entry has its downloads back
    EXPECT_TRUE(sources.retrievePlaylist());
}

TEST_F(RetrieveTest, NetworkPlaylistNamesNoLocalFiles) {
    server.route("/mixed.pls", ScriptedResponse::ok("[playlist]\nFile1=/etc/passwd\nFile2=file:///etc/passwd\n"
                                                    "File3=C:\\music\\a.mp3\nFile4=relative.pls\nFile5=HTTP://127.0.0.1:9/x\n"
                                                    "File6=mms://127.0.0.1/y\nFile7=concat:/etc/passwd|/etc/group\n"));
    server.route("/local.asx", ScriptedResponse::ok("<asx><ref href=\"/home/me/list.pls\"/></asx>"));
    sources.setSingle(url("/mixed.pls"));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"HTTP://127.0.0.1:9/x", "mms://127.0.0.1/y"}));
    // Only local names: nothing is left, so the playlist failed.
    sources.setSingle(url("/local.asx"));
    EXPECT_FALSE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), url("/local.asx"));
}

TEST_F(RetrieveTest, NameFromTheNetworkNeverOpensALocalFile) {
    // "icy://host/x.pls" looks like a playlist but is no HTTP URL: read as a path it would name a
    // local file, which a remote playlist must never reach.
    const testsupport::TempDir folder;
    testsupport::writeFile(folder / "icy:/127.0.0.1/x.pls", "[playlist]\nFile1=http://127.0.0.1:9/secret\n");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());

    server.route("/remote.m3u", ScriptedResponse::ok("icy://127.0.0.1/x.pls\n"));
    sources.setSingle(u"icy://127.0.0.1/x.pls");
    EXPECT_TRUE(sources.retrievePlaylist()); // given by the user: the local file counts
    sources.setSingle(url("/remote.m3u"));
    ASSERT_TRUE(sources.retrievePlaylist());
    ASSERT_TRUE(sources.isPlaylist());
    EXPECT_FALSE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), u"icy://127.0.0.1/x.pls");

    fs::current_path(previous);
}

TEST_F(RetrieveTest, ListChangedDuringTheFetchIsLeftAlone) {
    std::atomic<bool> release{false};
    server.route("/slow.pls", [&](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) {
        while (!release && conn.sleepFor(10)) {
        }
        testsupport::TestHttpServer::answer(conn, ScriptedResponse::ok(kPls));
    });
    sources.setSingle(url("/slow.pls"));
    bool expanded = true;
    std::thread worker([&] { expanded = sources.retrievePlaylist(); });
    ASSERT_TRUE(server.waitForRequests(1, 30000));
    sources.setList({u"http://new/1", u"http://new/2"});
    release = true;
    worker.join();
    EXPECT_FALSE(expanded);
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"http://new/1", "http://new/2"}));
}

TEST_F(RetrieveTest, HttpsPlaylist) {
    testsupport::TestCertificates certificates;
    std::string error;
    ASSERT_TRUE(certificates.create(&error)) << error;
    testsupport::TestHttpServer tls;
    ASSERT_TRUE(tls.start(&certificates.server(), "127.0.0.1", &error)) << error;
    tls.route("/secure.pls", ScriptedResponse::ok(kPls));
    testsupport::ScopedEnv trust("SSL_CERT_FILE", certificates.caFile().c_str());

    sources.setSingle(EString::fromUtf8(tls.url("/secure.pls")));
    ASSERT_TRUE(sources.isPlaylist());
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), u"http://127.0.0.1:9/a");
}

TEST_F(RetrieveTest, ConfiguredProxyWithCredentials) {
    server.route("http://radio.invalid/list.pls", ScriptedResponse::ok(kPls));
    config.setString(u"General/Proxy", u"listener:s3cret@127.0.0.1");
    config.setInt(u"General/ProxyPort", server.port());
    sources.setSingle(u"http://radio.invalid/list.pls");
    ASSERT_TRUE(sources.retrievePlaylist());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://radio.invalid/list.pls");
    // base64("listener:s3cret")
    EXPECT_NE(requests[0].head.find("Proxy-Authorization: Basic bGlzdGVuZXI6czNjcmV0\r\n"), std::string::npos);
}

TEST_F(RetrieveTest, SystemProxyFromTheEnvironmentAuthenticates) {
    server.route("http://radio.invalid/list.pls", ScriptedResponse::ok(kPls));
    // The variable holds a URL: its password is percent-encoded.
    const std::string proxyUrl = "http://listener:s3%40cret@127.0.0.1:" + std::to_string(server.port()) + "/";
    testsupport::ScopedEnv proxy("http_proxy", proxyUrl.c_str());
    config.setBool(u"General/UseSystemProxy", true);
    config.setString(u"General/Proxy", u"unused.invalid");
    config.setInt(u"General/ProxyPort", 1);
    sources.setSingle(u"http://radio.invalid/list.pls");
    ASSERT_TRUE(sources.retrievePlaylist());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://radio.invalid/list.pls");
    EXPECT_NE(requests[0].head.find("Proxy-Authorization: Basic bGlzdGVuZXI6czNAY3JldA==\r\n"), std::string::npos);
}

TEST_F(RetrieveTest, AddressThatAnswersWithAStreamIsTriedAsOne) {
    const std::string mp3("\xFF\xFB\x90\x64\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    ScriptedResponse mp3Stream = ScriptedResponse::ok(std::string(4096, '\0').replace(0, mp3.size(), mp3),
                                                      {"Content-Type: audio/mpeg"});
    mp3Stream.endless = true;
    server.route("/listen.php", mp3Stream);
    ScriptedResponse oggStream = ScriptedResponse::ok(std::string("OggS\x00\x02", 6) + std::string(4090, '\x01'),
                                                      {"Content-Type: application/ogg"});
    oggStream.endless = true;
    server.route("/x.pls?type=ogg", oggStream);
    server.route("/tune.php?id=7", ScriptedResponse::ok(kPls, {"Content-Type: text/html; charset=UTF-8"}));

    for (const char* path : {"/listen.php", "/x.pls?type=ogg"}) {
        SCOPED_TRACE(path);
        sources.setSingle(url(path));
        ASSERT_TRUE(sources.isPlaylist());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(sources.retrievePlaylist());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // The same address stays, now as a stream: the connect loop connects to it next.
        EXPECT_EQ(sources.currentUrl(), url(path));
        EXPECT_FALSE(sources.isPlaylist());
        EXPECT_FALSE(sources.hasNext());
    }
    // A .php page that serves a playlist text is read as a playlist still.
    sources.setSingle(url("/tune.php?id=7"));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(walk(sources), (std::vector<std::string>{"http://127.0.0.1:9/a", "http://127.0.0.1:9/b"}));
    // A rewind makes the given address a playlist candidate again.
    sources.setSingle(url("/listen.php"));
    ASSERT_TRUE(sources.retrievePlaylist());
    sources.rewind();
    EXPECT_TRUE(sources.isPlaylist());
}

TEST_F(RetrieveTest, TricklingPlaylistEndsAtTheDeadline) {
    server.route("/slow.pls", [](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) {
        if (!conn.write("HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\r\nFile1=http://127.0.0.1:9/a\r\n")) return;
        while (conn.write(" ") && conn.sleepFor(100)) {
        }
    });
    sources.setDownloadDeadline(std::chrono::milliseconds(800));
    sources.setSingle(url("/slow.pls"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sources.retrievePlaylist());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(750));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(sources.isPlaylist());
}

TEST_F(RetrieveTest, HlsPlaylists) {
    const std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:4,\nseg0.ts\n";
    server.route("/live/radio.m3u8", ScriptedResponse::ok(media, {"Content-Type: application/vnd.apple.mpegurl"}));
    server.route("/master.m3u8", ScriptedResponse::redirect("HTTP/1.1 302 Found", server.url("/r/master.m3u8")));
    server.route("/r/master.m3u8",
                 ScriptedResponse::ok("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=48000,CODECS=\"mp4a.40.5\"\nlow.m3u8\n"
                                      "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\nhigh.m3u8\n"));

    // A media playlist is the stream: FFmpeg reads its segments.
    sources.setSingle(url("/live/radio.m3u8"));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.currentUrl(), url("/live/radio.m3u8"));
    EXPECT_FALSE(sources.isPlaylist());

    // A master gives its variants, best first, relative to where it was answered from; each is
    // connected to without a further download.
    sources.setSingle(url("/master.m3u8"));
    ASSERT_TRUE(sources.retrievePlaylist());
    EXPECT_EQ(sources.stationUrl(), url("/master.m3u8"));
    EXPECT_FALSE(sources.isPlaylist());
    EXPECT_EQ(walk(sources), (std::vector<std::string>{server.url("/r/high.m3u8"), server.url("/r/low.m3u8")}));
    EXPECT_FALSE(sources.isPlaylist());
    EXPECT_EQ(server.requestCount(), 3u);
}
