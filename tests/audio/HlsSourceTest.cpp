// HLS stations through the FFmpeg stream source, against fixtures made by `ffmpeg -f hls` and
// served by the in-process server: one continuous stream whatever the segment kind, its audio
// frames as the received bytes, its titles at their place.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "AudioTestSupport.h"
#include "player/audio/EngineError.h"
#include "player/audio/FfmpegStreamSource.h"
#include "support/HlsFixtures.h"
#include "support/RunCommand.h"
#include "support/SameBytes.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

using namespace Player;
using testsupport::DecodeFrom;
using testsupport::HlsFixture;
using testsupport::HlsServeOptions;

namespace {

constexpr const char* kAacTone = "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -c:a aac -b:a 128k";
constexpr const char* kMp3Tone = "-f lavfi -i sine=frequency=660:duration=6 -ac 2 -c:a libmp3lame -b:a 128k";

// Declared before the source it listens to: the source's thread calls it until the source is destroyed.
struct Collected : StreamSourceListener {
    const StreamSource* source = nullptr;
    std::string raw;
    std::string pcm;
    std::vector<std::string> titles;
    std::vector<size_t> titlePcmAt;
    void onRawData(const uint8_t* data, size_t length) override { raw.append(reinterpret_cast<const char*>(data), length); }
    void onMetadataChanged() override {
        auto block = source->tags(TagKind::ShoutcastMeta);
        titles.push_back(block ? block->front() : std::string());
        titlePcmAt.push_back(pcm.size());
    }
};

// Time-outs above the fixtures' segment and refresh times.
StreamOptions options() {
    StreamOptions o = audiotest::quickOptions();
    o.connectTimeoutMs = o.readTimeoutMs = 10000;
    return o;
}

// Reads the whole stream (PCM into the collector) within the time given.
bool readToEnd(StreamSource& source, Collected& into, int timeoutMs = 60000) {
    uint8_t buffer[8192];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const int64_t got = source.read(buffer, sizeof buffer);
        if (got < 0) return true;
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        into.pcm.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    }
    return false;
}

// ffmpeg's own copy of the playlist's audio frames (ADTS for AAC, bare frames for MP3).
std::string ffmpegFrames(const HlsFixture& fixture, const char* format) {
    return testsupport::runCommand("ffmpeg -nostdin -loglevel error -i '" + fixture.folder +
                                   "/index.m3u8' -map 0:a -c copy -write_xing 0 -id3v2_version 0 -f " + format + " -")
        .output;
}

class HlsSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    int32_t open(FfmpegStreamSource& source, Collected& collected, const std::string& path) {
        collected.source = &source;
        return source.open(server.url(path), options(), &collected);
    }

    testsupport::TestHttpServer server;
};

struct SegmentCase {
    const char* name;
    const char* input;
    const char* hlsOptions;
    const char* framesFormat;
    CodecKind codec;
    bool absolute;
};

class HlsSegmentsTest : public HlsSourceTest, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(HlsSegmentsTest, PlaysAsOneContinuousStream) {
    const SegmentCase& c = GetParam();
    const HlsFixture fixture = testsupport::makeHls(c.name, c.input, c.hlsOptions);
    ASSERT_FALSE(fixture.folder.empty());
    ASSERT_GE(fixture.segments.size(), 5u);
    HlsServeOptions serve;
    serve.absoluteSegmentUrls = c.absolute;
    const std::string prefix = std::string("/") + c.name + "/";
    testsupport::serveHls(server, prefix, fixture, serve);

    Collected collected;
    FfmpegStreamSource source;
    ASSERT_EQ(open(source, collected, prefix + "index.m3u8"), 0);
    EXPECT_EQ(source.format().codec, c.codec);
    EXPECT_EQ(source.waitUntilBuffered(), 0);
    // A known length: the playlist has ended.
    EXPECT_GT(source.length(), 0);
    ASSERT_TRUE(readToEnd(source, collected));

    // Every segment was fetched once: no reconnect between them, nothing played twice.
    for (const std::string& segment : fixture.segments) EXPECT_EQ(server.requestCount(prefix + segment), 1u) << segment;
    const std::string decoded = testsupport::ffmpegDecode(fixture.folder + "/index.m3u8", source.format().rate,
                                                          source.format().channels, DecodeFrom::File);
    ASSERT_GT(decoded.size(), 44100u * 4 * 5);
    EXPECT_TRUE(testsupport::sameBytes(collected.pcm, decoded));
    EXPECT_TRUE(testsupport::sameBytes(collected.raw, ffmpegFrames(fixture, c.framesFormat)));
    // Lengths come from the playlist's durations: the end is reached about at 100 %.
    EXPECT_NEAR(static_cast<double>(source.position()), static_cast<double>(source.length()), source.length() * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HlsSegmentsTest,
                         ::testing::Values(SegmentCase{"ts-aac", kAacTone, "", "adts", CodecKind::Aac, false},
                                           SegmentCase{"fmp4-aac", kAacTone, "-hls_segment_type fmp4", "adts", CodecKind::Aac, true},
                                           SegmentCase{"ts-mp3", kMp3Tone, "", "mp3", CodecKind::Mp3, false}),
                         [](const auto& kind) {
                             std::string name = kind.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Where a title lands, in seconds of PCM.
double secondsAt(size_t pcmBytes, const StreamSource& source) {
    return static_cast<double>(pcmBytes) / (source.format().rate * source.format().channels * 2);
}

TEST_F(HlsSourceTest, LivePlaylistRefreshesWithExtinfTitles) {
    const HlsFixture fixture = testsupport::makeHls("live", "-f lavfi -i sine=frequency=550:duration=8 -ac 2 -c:a aac -b:a 96k", "");
    ASSERT_GE(fixture.segments.size(), 8u);
    HlsServeOptions serve;
    serve.live = true;
    serve.extinfTitles = {{2, "Artist - First"}, {3, "Artist - First"}, {5, "Second"}, {6, "Second"}, {7, "Second"}};
    testsupport::serveHls(server, "/live/", fixture, serve);

    Collected collected;
    FfmpegStreamSource source;
    ASSERT_EQ(open(source, collected, "/live/index.m3u8"), 0);
    EXPECT_EQ(source.length(), -1) << "a live playlist has no length";
    ASSERT_TRUE(readToEnd(source, collected));
    EXPECT_GE(server.requestCount("/live/index.m3u8"), 4u) << "the playlist was refreshed";
    for (const std::string& segment : fixture.segments) EXPECT_EQ(server.requestCount("/live/" + segment), 1u) << segment;
    EXPECT_GT(secondsAt(collected.pcm.size(), source), 7.5);
    ASSERT_EQ(collected.titles, (std::vector<std::string>{"StreamTitle='Artist - First';", "StreamTitle='Second';"}));
    // Each at the start of its segment, give or take the frames the demuxer holds.
    EXPECT_NEAR(secondsAt(collected.titlePcmAt[0], source), 2.0, 0.3);
    EXPECT_NEAR(secondsAt(collected.titlePcmAt[1], source), 5.0, 0.3);
}

TEST_F(HlsSourceTest, TimedId3TitlesInTheStream) {
    if (!testsupport::canMakeHlsWithTimedId3()) GTEST_SKIP() << "no MPEG-TS muxer to make the fixture with";
    const std::string adts = testsupport::media("hls-id3.aac", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -c:a aac -b:a 128k -f adts");
    const HlsFixture fixture =
        testsupport::makeHlsWithTimedId3("id3", adts, {{0.0, "Band - Opening"}, {2.5, "Closing"}, {4.0, "Closing"}});
    ASSERT_FALSE(fixture.folder.empty());
    testsupport::serveHls(server, "/id3/", fixture);

    Collected collected;
    FfmpegStreamSource source;
    ASSERT_EQ(open(source, collected, "/id3/index.m3u8"), 0);
    // The title the stream starts with is there when it starts; the next comes at its place.
    ASSERT_EQ(source.waitUntilBuffered(), 0);
    EXPECT_EQ(source.tags(TagKind::ShoutcastMeta), (std::vector<std::string>{"StreamTitle='Band - Opening';"}));
    ASSERT_TRUE(readToEnd(source, collected));
    ASSERT_EQ(collected.titles, (std::vector<std::string>{"StreamTitle='Closing';"}));
    EXPECT_NEAR(secondsAt(collected.titlePcmAt[0], source), 2.5, 0.3);
    // The ID3 packets are not audio: the frames handed on are the audio's alone.
    EXPECT_TRUE(testsupport::sameBytes(collected.raw, ffmpegFrames(fixture, "adts")));
}

TEST_F(HlsSourceTest, PackedAudioWithId3TitlesAtItsSegments) {
    const HlsFixture ts = testsupport::makeHls("packed-ts", kAacTone, "");
    const HlsFixture packed = testsupport::makePackedAudio("packed", ts, {{0, "Opening"}, {1, "Opening"}, {3, "Later"}});
    ASSERT_FALSE(packed.folder.empty());
    testsupport::serveHls(server, "/packed/", packed);

    Collected collected;
    FfmpegStreamSource source;
    ASSERT_EQ(open(source, collected, "/packed/index.m3u8"), 0);
    EXPECT_EQ(source.format().codec, CodecKind::Aac);
    ASSERT_EQ(source.waitUntilBuffered(), 0);
    EXPECT_EQ(source.tags(TagKind::ShoutcastMeta), (std::vector<std::string>{"StreamTitle='Opening';"}));
    ASSERT_TRUE(readToEnd(source, collected));
    ASSERT_EQ(collected.titles, (std::vector<std::string>{"StreamTitle='Later';"}));
    EXPECT_NEAR(secondsAt(collected.titlePcmAt[0], source), 3.0, 0.3);
    EXPECT_GT(secondsAt(collected.pcm.size(), source), 5.5);
}

TEST_F(HlsSourceTest, PlaylistFromTheNetworkOpensNoLocalFile) {
    // A valid segment on this machine, named by a playlist from the network: never read.
    const HlsFixture fixture = testsupport::makeHls("local", kMp3Tone, "");
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (const std::string& segment : fixture.segments) playlist += "#EXTINF:1,\nfile://" + fixture.folder + "/" + segment + "\n";
    playlist += "#EXT-X-ENDLIST\n";
    server.route("/local/index.m3u8", testsupport::ScriptedResponse::ok(playlist));
    Collected collected;
    FfmpegStreamSource source;
    const int32_t code = open(source, collected, "/local/index.m3u8");
    if (code == 0) readToEnd(source, collected);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(collected.pcm.empty());
}

TEST_F(HlsSourceTest, FailuresGiveTheCodesOfAnyStream) {
    // Segments that are not there: the station cannot be opened; segments of nothing playable: an
    // unsupported format.
    server.route("/gone/index.m3u8", testsupport::ScriptedResponse::ok(
                                         "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg0.ts\n#EXTINF:1,\nseg1.ts\n#EXT-X-ENDLIST\n"));
    server.route("/junk/index.m3u8", testsupport::ScriptedResponse::ok(
                                         "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    server.route("/junk/seg0.ts", testsupport::ScriptedResponse::ok(std::string(40000, 'j')));
    for (const auto& [path, code] : {std::pair{"/gone/index.m3u8", EngineError::FileOpen}, std::pair{"/junk/index.m3u8", EngineError::FileFormat}}) {
        SCOPED_TRACE(path);
        Collected collected;
        FfmpegStreamSource source;
        EXPECT_EQ(open(source, collected, path), code);
    }
}

TEST_F(HlsSourceTest, CancelDuringASegmentDownloadEndsAtOnce) {
    const HlsFixture fixture = testsupport::makeHls("slow", kMp3Tone, "");
    HlsServeOptions serve;
    serve.segmentDelayMs = 60000; // every segment hangs
    testsupport::serveHls(server, "/slow/", fixture, serve);
    auto source = std::make_unique<FfmpegStreamSource>();
    Collected collected;
    std::thread canceller([&] {
        server.waitForRequests(3, 10000); // the playlist twice, then the first segment
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source->cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open(*source, collected, "/slow/index.m3u8"), EngineError::Unknown);
    canceller.join();
    source.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
