// The threaded player over the real audio adapter (FFmpeg streams, no sound) against the
// in-process server: what observers see when a live stream drops and when a finite one ends, and
// a recording that outlasts an outage.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "PlayerFixture.h"
#include "meta/MetaManager.h"
#include "player/ThreadedProxy.h"
#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "player/audio/SdlAudioOutput.h"
#include "recorder/RecorderManager.h"
#include "support/audio/NullAudioOutput.h"
#include "support/HlsFixtures.h"
#include "support/IcyStream.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"

using Lines = std::vector<std::string>;
using testsupport::IcyStreamOptions;

namespace {

constexpr size_t kMp3BytesPerSecond = 16000; // 128 kbit/s
constexpr size_t kPcmBytesPerSecond = 44100 * 4;

// Counts the PCM the outputs take: it grows only while a stream plays.
class DecodedBytes : public Player::StreamParser {
public:
    void parseDecoded(const void*, size_t length) override { bytes_ += length; }
    void parseRaw(const void*, size_t) override {}
    size_t bytes() const { return bytes_.load(); }

private:
    std::atomic<size_t> bytes_{0};
};

class LiveStreamTest : public PlayerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_FALSE(liveStream.audio.empty());
        settings.setBool(u"General/FadeOut", false);
        settings.setInt(u"Sound/BufferSize", 1000); // a quarter of it is buffered before playing
        startPlayer(&decoded, nullptr);
    }
    void TearDown() override { endPlayer(); }

    // A player whose adapter feeds `parser` and tells `stateObserver` (may be null) its states;
    // its waits last `second` per second named.
    void startPlayer(Player::StreamParser* parser, Player::StateObserver* stateObserver,
                     std::chrono::milliseconds second = std::chrono::milliseconds(20)) {
        Player::PlayerManager::Setup s = setup();
        s.createAdapter = [this]() -> std::unique_ptr<Player::AdapterInterface> {
            return std::make_unique<Player::AudioAdapter>(
                makeOutput(), [] { return std::make_unique<Player::FfmpegStreamSource>(); }, meta, &settings);
        };
        s.recorderParser = parser;
        s.recorderState = stateObserver;
        s.second = second;
        proxy = std::make_unique<Player::ThreadedProxy>(std::move(s));
        initializeLogged(*proxy);
    }
    virtual std::unique_ptr<Player::AudioOutput> makeOutput() { return std::make_unique<Player::NullAudioOutput>(); }

    void endPlayer() {
        if (!proxy) return;
        proxy->shutdown();
        proxy.reset(); // waits for the worker
    }

    // A live stream: no length, the tone over and over, a second of it at once and then at the
    // pace it plays.
    static IcyStreamOptions live() {
        IcyStreamOptions o;
        o.audio = testsupport::readFile(testsupport::media("live-tone.mp3", "-f lavfi -i sine=frequency=440:duration=1 "
                                                                             "-ac 2 -b:a 128k -write_xing 0 -id3v2_version 0"));
        o.repeat = true;
        o.burstBytes = kMp3BytesPerSecond;
        o.bytesPerSecond = kMp3BytesPerSecond;
        return o;
    }

    // Log lines as the console shows them: it prints nothing for the state Connecting.
    Lines shown() const {
        Lines out;
        for (const auto& line : log.lines())
            if (line != "state Connecting") out.push_back(line);
        return out;
    }

    bool playbackGoesOn() const {
        const size_t from = decoded.bytes();
        return testsupport::waitUntil([&] { return decoded.bytes() >= from + kPcmBytesPerSecond / 2; });
    }

    testsupport::TestHttpServer server;
    const IcyStreamOptions liveStream = live();
    MetaManager meta;
    DecodedBytes decoded;
    std::unique_ptr<Player::ThreadedProxy> proxy;
};

TEST_F(LiveStreamTest, DroppedLiveStreamIsReconnectedAndPlaysOn) {
    // The first listener is dropped after a second of audio; later ones get the endless stream.
    IcyStreamOptions dropping = liveStream;
    dropping.dropAt = kMp3BytesPerSecond;
    const auto first = testsupport::icyStreamHandler(dropping), later = testsupport::icyStreamHandler(liveStream);
    auto listeners = std::make_shared<std::atomic<int>>(0);
    server.route("/live", [=](testsupport::HttpConnection& conn, const testsupport::HttpRequest& request) {
        (listeners->fetch_add(1) == 0 ? first : later)(conn, request);
    });
    const std::string url = server.url("/live");

    proxy->playUrl(fennet::EString::fromUtf8(url));
    ASSERT_TRUE(log.waitFor("state Playing", 2));
    EXPECT_EQ(shown(), (Lines{"Connecting " + url, "state Playing", "state Stopped", "Reconnecting", "Connecting " + url,
                              "state Playing"}));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_TRUE(playbackGoesOn());
}

TEST_F(LiveStreamTest, FiniteStreamThatEndsIsFollowedByTheNextSource) {
    IcyStreamOptions finite = liveStream;
    finite.repeat = false;
    finite.contentLength = true;
    testsupport::serveIcyStream(server, "/song.mp3", finite);
    testsupport::serveIcyStream(server, "/live", liveStream);
    const std::string song = server.url("/song.mp3"), next = server.url("/live");

    proxy->playList({fennet::EString::fromUtf8(song), fennet::EString::fromUtf8(next)});
    ASSERT_TRUE(log.waitFor("state Playing", 2));
    EXPECT_EQ(shown(), (Lines{"Connecting " + song, "state Playing", "state Stopped", "Connecting " + next, "state Playing"}));
    EXPECT_TRUE(playbackGoesOn());
}

TEST_F(LiveStreamTest, LiveStreamWithALengthIsReconnected) {
    // Servers of live streams that send a Content-Length send 2^31-1 or more, or ICY headers.
    struct Case {
        const char* name;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {"huge length", {"Content-Length: 2147483647"}},
        {"length beside icy headers", {"Content-Length: 900000", "icy-br: 128"}},
    };
    int route = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcyStreamOptions dropping = liveStream, steady = liveStream;
        dropping.dropAt = kMp3BytesPerSecond;
        dropping.headers = steady.headers = c.headers;
        const auto first = testsupport::icyStreamHandler(dropping), later = testsupport::icyStreamHandler(steady);
        auto listeners = std::make_shared<std::atomic<int>>(0);
        const std::string path = "/live" + std::to_string(++route);
        server.route(path, [=](testsupport::HttpConnection& conn, const testsupport::HttpRequest& request) {
            (listeners->fetch_add(1) == 0 ? first : later)(conn, request);
        });
        const std::string url = server.url(path);
        log.clear();
        proxy->playUrl(fennet::EString::fromUtf8(url));
        ASSERT_TRUE(log.waitFor("state Playing", 2));
        EXPECT_EQ(shown(), (Lines{"Connecting " + url, "state Playing", "state Stopped", "Reconnecting",
                                  "Connecting " + url, "state Playing"}));
        EXPECT_TRUE(playbackGoesOn());
        log.clear();
        proxy->stop();
        ASSERT_TRUE(log.waitFor("state Stopped"));
    }
}

TEST_F(LiveStreamTest, PlaylistAddressThatServesTheStreamPlays) {
    testsupport::serveIcyStream(server, "/listen.php", liveStream);
    IcyStreamOptions ogg = liveStream;
    ogg.audio = testsupport::readFile(testsupport::media("live-tone.ogg", "-f lavfi -i sine=frequency=440:duration=1 -ac 2 -c:a libvorbis"));
    ogg.contentType = "application/ogg";
    ogg.repeat = false;
    testsupport::serveIcyStream(server, "/x.pls?type=ogg", ogg);
    for (const char* path : {"/listen.php", "/x.pls?type=ogg"}) {
        SCOPED_TRACE(path);
        const std::string url = server.url(path);
        log.clear();
        proxy->playUrl(fennet::EString::fromUtf8(url));
        ASSERT_TRUE(log.waitFor("state Playing"));
        Lines lines = shown();
        lines.resize(4);
        EXPECT_EQ(lines, (Lines{"RetrievingPlaylist " + url, "state Downloading", "Connecting " + url, "state Playing"}));
        log.clear();
        proxy->stop();
        ASSERT_TRUE(log.waitFor("state Stopped"));
    }
}

TEST_F(LiveStreamTest, HlsMasterPlaysItsBestAudioVariantWithTitles) {
    const char* tone = "-f lavfi -i sine=frequency=440:duration=8 -ac 2 -c:a aac -b:a 96k";
    const testsupport::HlsFixture high = testsupport::makeHls("variant-high", tone, "");
    const testsupport::HlsFixture low = testsupport::makeHls("variant-low", tone, "-hls_segment_type fmp4");
    ASSERT_FALSE(high.folder.empty() || low.folder.empty());
    testsupport::HlsServeOptions titled;
    titled.live = true;
    for (size_t i = 0; i < high.segments.size(); ++i) titled.extinfTitles[i] = i < 2 ? "Morning Show" : "News";
    testsupport::serveHls(server, "/radio/high/", high, titled);
    testsupport::serveHls(server, "/radio/low/", low);
    server.route("/radio/master.m3u8",
                 testsupport::ScriptedResponse::ok("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\nlow/index.m3u8\n"
                                                   "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\nhigh/index.m3u8\n"));
    const std::string master = server.url("/radio/master.m3u8"), best = server.url("/radio/high/index.m3u8");

    proxy->playUrl(fennet::EString::fromUtf8(master));
    ASSERT_TRUE(log.waitFor("state Playing"));
    EXPECT_EQ(shown(), (Lines{"RetrievingPlaylist " + master, "state Downloading", "Connecting " + best, "state Playing"}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return meta.trackTitle() == fennet::EString(u"Morning Show"); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return meta.trackTitle() == fennet::EString(u"News"); }, 10000));
    EXPECT_EQ(meta.streamType(), 4);
    // One stream from segment to segment: no reconnect while the playlist refreshes.
    EXPECT_TRUE(playbackGoesOn());
    const Lines lines = shown();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Reconnecting"), 0);
}

TEST_F(LiveStreamTest, StopAndQuitDuringAnHlsSegmentDownload) {
    const testsupport::HlsFixture fixture =
        testsupport::makeHls("hanging", "-f lavfi -i sine=frequency=440:duration=4 -ac 2 -c:a aac -b:a 96k", "");
    testsupport::HlsServeOptions hanging;
    hanging.segmentDelayMs = 60000;
    testsupport::serveHls(server, "/hang/", fixture, hanging);
    const std::string url = server.url("/hang/index.m3u8");
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "stop");
        log.clear();
        const size_t before = server.requestCount();
        proxy->playUrl(fennet::EString::fromUtf8(url));
        ASSERT_TRUE(server.waitForRequests(before + 4, 10000)); // the playlist three times, then a segment
        const auto start = std::chrono::steady_clock::now();
        if (quit) {
            endPlayer(); // the program's shutdown, as at q
        } else {
            proxy->stop();
            ASSERT_TRUE(log.waitFor("state Stopped"));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
}

TEST_F(LiveStreamTest, RecordingOutlastsAnOutageLongerThanTheRetriesAndGoesOnByItself) {
    // Waits of 50 ms per second named. The station is away for the three tries of the retries
    // (two restarts 10 s apart) and the first try after them, 10 s later: more than 40 s of
    // waiting, 30 of them past the point where the retries used to give up.
    constexpr auto kSecond = std::chrono::milliseconds(50);
    constexpr int kTriesAway = 4;
    endPlayer();
    const std::string folder = testsupport::freshFolder("outage");
    settings.setString(u"Recording/Path", fennet::EString::fromUtf8(folder));
    settings.setBool(u"Recording/WriteTags", false); // the files are the stream's bytes
    RecorderManager recorder(settings, meta);
    startPlayer(&recorder, &recorder, kSecond);
    recorder.setRecording(true);

    IcyStreamOptions before = liveStream, after = liveStream;
    for (IcyStreamOptions* o : {&before, &after}) {
        o->metaint = 8192;
        o->headers = {"icy-name: Test Radio"};
    }
    before.titles = {{1, "Before"}};
    before.repeat = false;
    before.dropAt = 3 * kMp3BytesPerSecond;
    after.titles = {{1, "After"}};
    const auto first = testsupport::icyStreamHandler(before), later = testsupport::icyStreamHandler(after);
    auto listeners = std::make_shared<std::atomic<int>>(0);
    server.route("/live", [=](testsupport::HttpConnection& conn, const testsupport::HttpRequest& request) {
        const int listener = listeners->fetch_add(1);
        if (listener == 0) first(conn, request);
        else if (listener <= kTriesAway) testsupport::TestHttpServer::answer(conn, testsupport::ScriptedResponse::status("HTTP/1.0 404 Not Found"));
        else later(conn, request);
    });

    proxy->playUrl(fennet::EString::fromUtf8(server.url("/live")));
    ASSERT_TRUE(log.waitFor("state Playing", 2));
    Lines waits;
    for (const std::string& line : log.lines())
        if (line.rfind("Message Reconnecting", 0) == 0 || line.rfind("AllFailed", 0) == 0) waits.push_back(line);
    const auto wait = [](int seconds) { return "Message Reconnecting from scratch in " + std::to_string(seconds) + " seconds.."; };
    EXPECT_EQ(waits, (Lines{wait(10), wait(10), wait(10), wait(20)}));
    EXPECT_EQ(listeners->load(), kTriesAway + 2);

    // Recording goes on by itself into the new title's file, from the new connection's first byte;
    // the file before the drop is whole.
    const std::string afterFile = folder + "/Test Radio/After.mp3";
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::readFile(afterFile).size() > kMp3BytesPerSecond; }));
    EXPECT_TRUE(testsupport::readFile(afterFile).substr(0, kMp3BytesPerSecond) == after.audio.substr(0, kMp3BytesPerSecond));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(testsupport::readFile(folder + "/Test Radio/Before.mp3") == before.audio.substr(0, before.dropAt));
    endPlayer();
}

// What a listener hears when the station drops: the disk driver writes the sound as played.
class SeamlessReconnectTest : public LiveStreamTest, public ::testing::WithParamInterface<int> {
protected:
    std::unique_ptr<Player::AudioOutput> makeOutput() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", heardFile.c_str(), 1);
        return std::make_unique<Player::SdlAudioOutput>();
    }

    // The longest run of silent frames between the first and the last sound (or in the first
    // `withinFrames` frames of sound), in milliseconds.
    static double longestGapMs(const std::string& pcm, size_t withinFrames = SIZE_MAX) {
        const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
        const size_t frames = pcm.size() / 4;
        auto silent = [&](size_t f) { return samples[2 * f] == 0 && samples[2 * f + 1] == 0; };
        size_t first = 0, last = frames;
        while (first < frames && silent(first)) ++first;
        while (last > first && silent(last - 1)) --last;
        last = std::min(last, first + std::min(withinFrames, frames));
        size_t run = 0, longest = 0;
        for (size_t f = first; f < last; ++f) {
            run = silent(f) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return static_cast<double>(longest) * 1000.0 / 44100.0;
    }

    const std::string heardFile = testsupport::freshFolder("seamless") + "/heard.raw";
};

// The station drops its listener after three seconds of audio (a second of it at once) and answers
// the reconnect after the given delay: the second of audio buffered ahead covers the reconnect, so
// nothing is missing from what is heard, and the observers see what they see for any drop.
TEST_P(SeamlessReconnectTest, StationThatAnswersWhileTheBufferLastsLeavesNoGap) {
    const int answerAfterMs = GetParam();
    IcyStreamOptions dropping = liveStream;
    dropping.dropAt = 3 * kMp3BytesPerSecond;
    const auto first = testsupport::icyStreamHandler(dropping), later = testsupport::icyStreamHandler(liveStream);
    auto listeners = std::make_shared<std::atomic<int>>(0);
    server.route("/live", [=](testsupport::HttpConnection& conn, const testsupport::HttpRequest& request) {
        if (listeners->fetch_add(1) == 0) return first(conn, request);
        std::this_thread::sleep_for(std::chrono::milliseconds(answerAfterMs));
        later(conn, request);
    });
    const std::string url = server.url("/live");

    proxy->playUrl(fennet::EString::fromUtf8(url));
    ASSERT_TRUE(log.waitFor("state Playing", 2));
    EXPECT_EQ(shown(), (Lines{"Connecting " + url, "state Playing", "state Stopped", "Reconnecting", "Connecting " + url,
                              "state Playing"}));
    EXPECT_TRUE(playbackGoesOn());
    // Heard until two seconds after the new connection plays.
    const size_t wanted = std::filesystem::file_size(heardFile) + 2 * kPcmBytesPerSecond;
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::filesystem::file_size(heardFile) >= wanted; }));
    proxy->stop();
    ASSERT_TRUE(log.waitFor("state Stopped", 2));
    const std::string heard = testsupport::readFile(heardFile);
    EXPECT_GT(heard.size(), 5 * kPcmBytesPerSecond);
    // The looped tone has its encoder's silence at every loop: what the stream itself holds in its
    // first second and a half is the longest silence allowed anywhere.
    const double own = longestGapMs(heard, 44100 * 3 / 2);
    EXPECT_LT(own, 50.0);
    EXPECT_LE(longestGapMs(heard), own + 1.0) << "answered after " << answerAfterMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(AnswerDelays, SeamlessReconnectTest, ::testing::Values(0, 300),
                         [](const ::testing::TestParamInfo<int>& c) { return "After" + std::to_string(c.param) + "ms"; });

} // namespace
