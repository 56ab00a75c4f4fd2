// The FFmpeg stream source against the in-process server: every received byte once and in order,
// ICY title changes at their exact byte offsets, chained Ogg streams, failures mapped to the
// engine's codes, HTTPS trust, proxies, dropped and silent connections.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <future>
#include <thread>

#include "AudioTestSupport.h"
#include "player/audio/EngineError.h"
#include "player/audio/FfmpegStreamSource.h"
#include "support/IcecastServer.h"
#include "support/IcyStream.h"
#include "support/SameBytes.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

using namespace Player;
using audiotest::quickOptions;
using testsupport::DecodeFrom;
using testsupport::IcyStreamOptions;
using testsupport::ScriptedResponse;
using testsupport::TestHttpServer;

namespace {

const std::string& toneMp3() {
    static const std::string path = testsupport::media("tone.mp3", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -b:a 128k");
    return path;
}

// What the source handed out, with the raw offset of every metadata change and how much PCM had
// been read by then (when the PCM is read into `pcm`). Declared before the source it listens to:
// the source's thread calls it (the end of the stream) until the source is destroyed.
struct Collector : StreamSourceListener {
    const StreamSource* source = nullptr;
    std::string raw;
    std::string pcm;
    std::vector<size_t> changeAt;
    std::vector<size_t> pcmAt;
    std::vector<std::string> shoutcast;
    std::vector<std::vector<std::string>> ogg;
    std::atomic<int> finished{0}; // on the source's thread

    void onStreamFinished() override { ++finished; }
    void onRawData(const uint8_t* data, size_t length) override { raw.append(reinterpret_cast<const char*>(data), length); }
    void onMetadataChanged() override {
        changeAt.push_back(raw.size());
        pcmAt.push_back(pcm.size());
        if (auto block = source->tags(TagKind::ShoutcastMeta)) shoutcast.push_back(block->front());
        if (auto comments = source->tags(TagKind::OggComments); comments && source->format().codec == CodecKind::OggVorbis)
            ogg.push_back(*comments);
    }
};

// Reads until the end, appending the PCM to `pcm`. Gives up after timeoutMs.
void readInto(StreamSource& source, std::string& pcm, int timeoutMs = 30000) {
    uint8_t buffer[4096];
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        int64_t got = source.read(buffer, sizeof buffer);
        if (got < 0) return;
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pcm.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    }
    ADD_FAILURE() << "the stream did not end";
}

std::string readAll(StreamSource& source) {
    std::string pcm;
    readInto(source, pcm);
    return pcm;
}

class StreamSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.start()); }

    int32_t open(const std::string& url, StreamOptions options = quickOptions()) {
        collector_.source = &source_;
        return source_.open(url, options, &collector_);
    }

    TestHttpServer server_;
    Collector collector_;
    FfmpegStreamSource source_;
};

TEST_F(StreamSourceTest, IcyStreamGivesExactBytesAndTitlePositions) {
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(toneMp3());
    ASSERT_GT(icy.audio.size(), 40000u);
    icy.metaint = 997; // not aligned to anything in the stream
    icy.headers = {"icy-name: Test Radio", "icy-url: http://radio.test/"};
    icy.titles = {{3, "First"}, {10, "Second - It's got 'quotes'"}, {25, "Third \xe9t\xe9"}};
    icy.rawBlocks = {{30, "StreamTitle='Seventeen chars!!';"}, {31, "StreamUrl='x';"}}; // 32 bytes: no NUL padding
    ASSERT_EQ(icy.rawBlocks[30].size() % 16, 0u);
    testsupport::serveIcyStream(server_, "/live", icy);

    ASSERT_EQ(open(server_.url("/live")), 0);
    EXPECT_EQ(source_.format().codec, CodecKind::Mp3);
    EXPECT_EQ(source_.format().rate, 44100);
    EXPECT_EQ(source_.format().channels, 2);
    EXPECT_EQ(source_.length(), -1) << "a live stream has no length";
    auto headers = source_.tags(TagKind::HttpHeaders);
    ASSERT_TRUE(headers);
    EXPECT_NE(std::find(headers->begin(), headers->end(), "icy-name: Test Radio"), headers->end());

    readInto(source_, collector_.pcm);
    const std::string& pcm = collector_.pcm;
    EXPECT_TRUE(collector_.raw == icy.audio) << "raw bytes differ: " << collector_.raw.size() << " vs " << icy.audio.size();
    EXPECT_EQ(collector_.changeAt, (std::vector<size_t>{3 * 997, 10 * 997, 25 * 997, 30 * 997, 31 * 997}));
    // At each change the PCM read so far is the decode of the bytes before it, but for the one
    // frame that straddles the change: that frame follows the change (the tool decodes it cut).
    const std::string folder = testsupport::freshFolder("prefix");
    constexpr size_t kFramePcmBytes = 1152 * 4;
    for (size_t i = 0; i < collector_.changeAt.size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        const std::string prefix = folder + "/" + std::to_string(i) + ".mp3";
        testsupport::writeFile(prefix, icy.audio.substr(0, collector_.changeAt[i]));
        const size_t decoded = testsupport::ffmpegDecode(prefix, 44100, 2, DecodeFrom::Pipe).size();
        EXPECT_LE(collector_.pcmAt[i], decoded);
        EXPECT_GE(collector_.pcmAt[i] + kFramePcmBytes, decoded);
    }
    ASSERT_EQ(collector_.shoutcast.size(), 5u);
    EXPECT_EQ(collector_.shoutcast[1], "StreamTitle='Second - It's got 'quotes'';");
    EXPECT_EQ(collector_.shoutcast[3].substr(0, 32), "StreamTitle='Seventeen chars!!';");
    EXPECT_TRUE(testsupport::sameBytes(pcm, testsupport::ffmpegDecode(toneMp3(), 44100, 2, DecodeFrom::Pipe))) << "decoded as FFmpeg's own tool does";

    ASSERT_EQ(server_.requests().size(), 1u);
    const std::string head = server_.requests()[0].head;
    EXPECT_NE(head.find("Icy-MetaData: 1\r\n"), std::string::npos);
    EXPECT_NE(head.find("User-Agent: Ravlune Radio v0.4.4\r\n"), std::string::npos);
    EXPECT_EQ(source_.position(), static_cast<int64_t>(icy.audio.size()));
}

TEST_F(StreamSourceTest, ChainedOggAnnouncesEachTrackAndKeepsTheFormat) {
    std::string first = testsupport::media("chain1.ogg", "-f lavfi -i sine=frequency=440:duration=2:sample_rate=44100 -ac 2 "
                                                      "-c:a libvorbis -metadata ARTIST=Foo -metadata TITLE=Bar");
    std::string second = testsupport::media("chain2.ogg", "-f lavfi -i sine=frequency=660:duration=2:sample_rate=22050 -ac 1 "
                                                       "-c:a libvorbis -metadata TITLE=Second");
    const std::string one = testsupport::readFile(first), two = testsupport::readFile(second);
    IcyStreamOptions icy;
    icy.audio = one + two;
    icy.contentType = "application/ogg";
    testsupport::serveIcyStream(server_, "/chain.ogg", icy);

    ASSERT_EQ(open(server_.url("/chain.ogg")), 0);
    EXPECT_EQ(source_.format().codec, CodecKind::OggVorbis);
    EXPECT_EQ(source_.format().rate, 44100);
    EXPECT_EQ(source_.format().channels, 2);
    readInto(source_, collector_.pcm);
    const std::string& pcm = collector_.pcm;

    EXPECT_TRUE(collector_.raw == icy.audio);
    ASSERT_GE(collector_.ogg.size(), 2u);
    auto has = [](const std::vector<std::string>& comments, const std::string& text) {
        return std::find(comments.begin(), comments.end(), text) != comments.end();
    };
    EXPECT_TRUE(has(collector_.ogg.front(), "TITLE=Bar") && has(collector_.ogg.front(), "ARTIST=Foo"));
    EXPECT_TRUE(has(collector_.ogg.back(), "TITLE=Second"));
    EXPECT_GE(collector_.changeAt.back(), one.size()) << "the second track is announced inside its own bytes";
    EXPECT_LT(collector_.changeAt.back(), one.size() + 16384);
    // Four seconds of 44.1 kHz stereo: the mono 22 kHz track was converted, sample by sample.
    const double seconds = static_cast<double>(pcm.size()) / (44100 * 4);
    EXPECT_NEAR(seconds, 4.0, 0.05);
    // FFmpeg's own tool, decoding the chain as one stream to the first track's format, gives the
    // same PCM; the second title arrives with the second track's first sample.
    const std::string chain = testsupport::freshFolder("chain") + "/chain.ogg";
    testsupport::writeFile(chain, icy.audio);
    EXPECT_TRUE(testsupport::sameBytes(pcm, testsupport::ffmpegDecode(chain, 44100, 2, DecodeFrom::Pipe)));
    EXPECT_EQ(collector_.pcmAt.back(), testsupport::ffmpegDecode(first, 44100, 2, DecodeFrom::Pipe).size());
}

TEST_F(StreamSourceTest, WmaOverHttpGivesItsTags) {
    const std::string wma = testsupport::media("show.wma", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a wmav2 -b:a 128k "
                                                        "-metadata title=Show -metadata author=Host");
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(wma);
    icy.contentType = "video/x-ms-asf";
    testsupport::serveIcyStream(server_, "/show.wma", icy);
    ASSERT_EQ(open(server_.url("/show.wma")), 0);
    EXPECT_EQ(source_.format().codec, CodecKind::Wma);
    auto tags = source_.tags(TagKind::WmaTags);
    ASSERT_TRUE(tags);
    for (const char* wanted : {"title=Show", "Author=Host", "Bitrate=131072"})
        EXPECT_NE(std::find(tags->begin(), tags->end(), wanted), tags->end()) << wanted;
    EXPECT_GT(readAll(source_).size(), 300000u);
}

TEST_F(StreamSourceTest, CodecKinds) {
    struct Case {
        const char* name;
        const char* arguments;
        CodecKind kind;
    } cases[] = {
        {"kind.aac", "-f lavfi -i sine=duration=1 -ac 2 -c:a aac -b:a 64k -f adts", CodecKind::Aac},
        {"kind.opus", "-f lavfi -i sine=duration=1 -ac 2 -c:a libopus -f ogg", CodecKind::Ogg},
        {"kind.mp2", "-f lavfi -i sine=duration=1 -ac 2 -c:a mp2 -f mp2", CodecKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcyStreamOptions icy;
        icy.audio = testsupport::readFile(testsupport::media(c.name, c.arguments));
        ASSERT_FALSE(icy.audio.empty());
        testsupport::serveIcyStream(server_, std::string("/") + c.name, icy);
        Collector collector;
        FfmpegStreamSource source;
        ASSERT_EQ(source.open(server_.url(std::string("/") + c.name), quickOptions(), &collector), 0);
        EXPECT_EQ(source.format().codec, c.kind);
        EXPECT_GT(readAll(source).size(), 0u);
    }
}

TEST_F(StreamSourceTest, FailuresMapToEngineCodes) {
    server_.route("/missing", ScriptedResponse::status("HTTP/1.0 404 Not Found", "no"));
    server_.route("/error", ScriptedResponse::status("HTTP/1.1 503 Service Unavailable"));
    server_.route("/silent", [](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) {
        while (conn.sleepFor(50)) {
        }
    });
    server_.route("/text", ScriptedResponse::ok(std::string(20000, 'x'), {"Content-Type: text/plain"}));
    struct Case {
        std::string url;
        int32_t code;
    } cases[] = {
        {server_.url("/missing"), EngineError::FileOpen},
        {server_.url("/error"), EngineError::FileOpen},
        {"http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/", EngineError::FileOpen},
        {server_.url("/silent"), EngineError::Timeout},
        {server_.url("/text"), EngineError::FileFormat},
        {"rtsp://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/live", EngineError::FileOpen},
        {"mms://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/live", EngineError::FileOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Collector collector;
        FfmpegStreamSource source;
        StreamOptions options = quickOptions();
        options.connectTimeoutMs = 1000;
        EXPECT_EQ(source.open(c.url, options, &collector), c.code);
    }
}

TEST_F(StreamSourceTest, UndecodableBytesAtALiveRateAreAnUnsupportedFormat) {
    // 64 KB a second of bytes no demuxer or decoder makes anything of: the probe sees enough of
    // them before the connect time-out, which must not read as a time-out.
    auto trickle = [](std::string contentType, char fill) {
        return [contentType, fill](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) {
            std::string head = "HTTP/1.0 200 OK\r\n";
            if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
            if (!conn.write(head + "\r\n")) return;
            uint32_t seed = 12345;
            std::string block(6400, fill);
            while (true) {
                if (fill == 0)
                    for (char& c : block) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
                if (!conn.write(block) || !conn.sleepFor(100)) return;
            }
        };
    };
    server_.route("/noise", trickle("audio/mpeg", 0));
    server_.route("/untyped", trickle("", 0));
    server_.route("/filler", trickle("audio/aacp", 1));
    for (const char* path : {"/noise", "/untyped", "/filler"}) {
        SCOPED_TRACE(path);
        Collector collector;
        FfmpegStreamSource source;
        StreamOptions options = quickOptions();
        options.connectTimeoutMs = 2000;
        int32_t code = source.open(server_.url(path), options, &collector);
        if (code == 0) code = source.waitUntilBuffered();
        EXPECT_EQ(code, EngineError::FileFormat);
    }
}

TEST_F(StreamSourceTest, MmsTriesHttpFirstThenTcp) {
    // The server refuses the MMS-over-HTTP request and never answers the binary MMS-over-TCP
    // greeting that follows on the same port, so the second attempt ends at the connect time-out.
    server_.route("/live", ScriptedResponse::status("HTTP/1.0 404 Not Found"));
    StreamOptions options = quickOptions();
    options.connectTimeoutMs = 1000;
    EXPECT_EQ(open("mms://127.0.0.1:" + std::to_string(server_.port()) + "/live", options), EngineError::Timeout);
    ASSERT_TRUE(server_.waitForRequests(2, 5000));
    const auto requests = server_.requests();
    EXPECT_TRUE(requests[0].complete);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/live");
    EXPECT_NE(requests[0].head.find("Pragma: xClientGUID="), std::string::npos) << "an MMS-over-HTTP request";
    EXPECT_FALSE(requests[1].complete);
    EXPECT_NE(requests[1].head.find("\xce\xfa\x0b\xb0"), std::string::npos) << "an MMS command packet";
}

TEST_F(StreamSourceTest, ServerClosingAnEndlessStreamIsItsEnd) {
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(toneMp3());
    icy.metaint = 4096;
    icy.titles = {{2, "Before the drop"}};
    icy.dropAt = 20000;
    testsupport::serveIcyStream(server_, "/drop", icy);
    ASSERT_EQ(open(server_.url("/drop")), 0);
    std::string pcm = readAll(source_);
    EXPECT_TRUE(collector_.raw == icy.audio.substr(0, 20000));
    EXPECT_EQ(collector_.changeAt, (std::vector<size_t>{2 * 4096}));
    EXPECT_GT(pcm.size(), 0u);
    EXPECT_FALSE(source_.isActive());
    EXPECT_TRUE(source_.hasFinished());
    EXPECT_EQ(collector_.finished.load(), 1) << "the listener hears of the end once";
}

TEST_F(StreamSourceTest, SilenceAfterDataEndsTheStreamAfterTheReadTimeout) {
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(toneMp3());
    icy.stallAt = 20000;
    icy.stallMs = 60000;
    testsupport::serveIcyStream(server_, "/hang", icy);
    StreamOptions options = quickOptions();
    options.readTimeoutMs = 800;
    ASSERT_EQ(open(server_.url("/hang"), options), 0);
    readAll(source_);
    EXPECT_TRUE(collector_.raw == icy.audio.substr(0, 20000));
}

TEST_F(StreamSourceTest, StationJoinedMidFrameOpensFromItsBurst) {
    // A station on air sends its burst from wherever it is, so the first byte is rarely a frame
    // start. The burst alone must be enough to open, even when nothing follows for a while.
    const std::string audio = testsupport::readFile(toneMp3()).substr(1001);
    IcyStreamOptions icy;
    icy.audio = audio;
    icy.stallAt = 40000;
    icy.stallMs = 60000;
    testsupport::serveIcyStream(server_, "/joined", icy);
    StreamOptions options = quickOptions();
    options.readTimeoutMs = 800;
    ASSERT_EQ(open(server_.url("/joined"), options), 0);
    EXPECT_EQ(source_.format().codec, CodecKind::Mp3);
    EXPECT_GT(readAll(source_).size(), 0u);
    EXPECT_TRUE(collector_.raw == audio.substr(0, 40000)) << "every received byte once";
}

TEST_F(StreamSourceTest, CancelEndsABlockingConnectAtOnce) {
    server_.route("/silent", [](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) {
        while (conn.sleepFor(50)) {
        }
    });
    StreamOptions options = quickOptions();
    options.connectTimeoutMs = 60000;
    auto result = std::async(std::launch::async, [&] { return open(server_.url("/silent"), options); });
    ASSERT_TRUE(server_.waitForRequests(1, 10000));
    source_.cancel();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), EngineError::Unknown);
}

TEST_F(StreamSourceTest, KnownLengthAndPosition) {
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(toneMp3());
    icy.contentLength = true;
    testsupport::serveIcyStream(server_, "/file.mp3", icy);
    ASSERT_EQ(open(server_.url("/file.mp3")), 0);
    EXPECT_EQ(source_.length(), static_cast<int64_t>(icy.audio.size()));
    readAll(source_);
    EXPECT_EQ(source_.position(), source_.length());
}

TEST_F(StreamSourceTest, ProxyGetsTheAbsoluteUrl) {
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(toneMp3()).substr(0, 30000);
    // FFmpeg names the port in the request line.
    testsupport::serveIcyStream(server_, "http://radio.invalid:80/live", icy);
    StreamOptions options = quickOptions();
    options.proxy = "127.0.0.1:" + std::to_string(server_.port());
    ASSERT_EQ(open("http://radio.invalid/live", options), 0);
    readAll(source_);
    EXPECT_TRUE(collector_.raw == icy.audio);
    ASSERT_GE(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].target, "http://radio.invalid:80/live");
}

TEST_F(StreamSourceTest, ProxyCredentialsSurviveTheirSpecialCharacters) {
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(toneMp3()).substr(0, 30000);
    // FFmpeg sends credentials only once challenged; base64("us@er:p@ss:%") is expected.
    auto stream = testsupport::icyStreamHandler(icy);
    server_.route("http://radio.invalid:80/live", [stream](testsupport::HttpConnection& conn, const testsupport::HttpRequest& request) {
        if (request.head.find("Proxy-Authorization: Basic dXNAZXI6cEBzczol\r\n") != std::string::npos) {
            stream(conn, request);
            return;
        }
        ScriptedResponse challenge = ScriptedResponse::status("HTTP/1.1 407 Proxy Authentication Required");
        challenge.headers = {"Proxy-Authenticate: Basic realm=\"radio\"", "Content-Length: 0"};
        TestHttpServer::answer(conn, challenge);
    });
    StreamOptions options = quickOptions();
    options.proxy = "us@er:p@ss:%@127.0.0.1:" + std::to_string(server_.port());
    ASSERT_EQ(open("http://radio.invalid/live", options), 0);
    readAll(source_);
    EXPECT_TRUE(collector_.raw == icy.audio);
}

class HttpsSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(certificates_.create(&error)) << error;
    }

    int32_t openOn(const testsupport::TlsFiles& tls, const std::string& caFile) {
        TestHttpServer server;
        EXPECT_TRUE(server.start(&tls));
        IcyStreamOptions icy;
        icy.audio = testsupport::readFile(toneMp3()).substr(0, 30000);
        testsupport::serveIcyStream(server, "/secure", icy);
        Collector collector;
        FfmpegStreamSource source;
        StreamOptions options = quickOptions();
        options.caFile = caFile;
        int32_t code = source.open(server.url("/secure"), options, &collector);
        if (code == 0) {
            readAll(source);
            EXPECT_TRUE(collector.raw == icy.audio);
        }
        return code;
    }

    testsupport::TestCertificates certificates_;
};

TEST_F(HttpsSourceTest, TrustedCertificatePlays) { EXPECT_EQ(openOn(certificates_.server(), certificates_.caFile()), 0); }

TEST_F(HttpsSourceTest, CertificatesThatAreNotTrustedAreRefused) {
    EXPECT_EQ(openOn(certificates_.untrusted(), certificates_.caFile()), EngineError::FileOpen);
    EXPECT_EQ(openOn(certificates_.otherHost(), certificates_.caFile()), EngineError::FileOpen) << "wrong host name";
    EXPECT_EQ(openOn(certificates_.server(), ""), EngineError::FileOpen) << "the test CA is not in the system store";
}

TEST_F(HttpsSourceTest, TrustFromTheEnvironment) {
    // As the playlist client does: SSL_CERT_FILE, or a folder of certificates in SSL_CERT_DIR.
    {
        testsupport::ScopedEnv file("SSL_CERT_FILE", certificates_.caFile().c_str());
        EXPECT_EQ(openOn(certificates_.server(), ""), 0);
        EXPECT_EQ(openOn(certificates_.untrusted(), ""), EngineError::FileOpen);
    }
    const testsupport::TempDir folder;
    testsupport::writeFile(folder / "notes.txt", "not a certificate");
    // Only the hash name counts, as with OpenSSL's own lookup; a link to the file is the same file.
    testsupport::writeFile(folder / "test-ca.pem", testsupport::readFile(certificates_.caFile()));
    const std::string dirs = "/nonexistent:" + folder.path();
    {
        testsupport::ScopedEnv dir("SSL_CERT_DIR", dirs.c_str());
        EXPECT_EQ(openOn(certificates_.server(), ""), EngineError::FileOpen);
    }
    std::filesystem::create_symlink("test-ca.pem", folder / certificates_.caHashName());
    {
        const std::string changed = folder.path() + ":/nonexistent"; // the bundle is made again only for new variables
        testsupport::ScopedEnv dir("SSL_CERT_DIR", changed.c_str());
        EXPECT_EQ(openOn(certificates_.server(), ""), 0);
    }
    EXPECT_EQ(openOn(certificates_.server(), ""), EngineError::FileOpen) << "variables gone: the system store again";
}

} // namespace
