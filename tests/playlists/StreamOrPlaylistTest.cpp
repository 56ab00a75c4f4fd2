#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "player/HlsPlaylist.h"
#include "player/PlaylistResponse.h"

using fennet::EHttpClient;
using fennet::EString;

namespace {

using Verdict = EHttpClient::HeadVerdict;

const std::string kMp3Start("\xFF\xFB\x90\x64\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 18);
const std::string kOggStart("OggS\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04", 18);

} // namespace

TEST(PlaylistResponseTest, TellsStreamsFromPlaylists) {
    const std::string pls = "[playlist]\r\nNumberOfEntries=1\r\nFile1=http://a/\r\n";
    const std::string longText(600, 'a');
    struct Case {
        const char* name;
        std::string head;
        std::string body;
        Verdict verdict;
    };
    const Case cases[] = {
        {"mp3 under audio/mpeg", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg", kMp3Start, Verdict::Refuse},
        {"ogg under application/ogg", "HTTP/1.1 200 OK\r\nContent-Type: application/ogg", kOggStart, Verdict::Refuse},
        {"shoutcast status line", "ICY 200 OK\r\nicy-name: x", "", Verdict::Refuse},
        {"icy headers with HTTP status", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nICY-MetaInt: 16000", "", Verdict::Refuse},
        {"too little of an audio body yet", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg", kMp3Start.substr(0, 4), Verdict::Undecided},
        {"pls text under an audio type, read to its end", "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls", pls,
         Verdict::Undecided},
        {"long playlist text under an audio type", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpegurl", pls + longText,
         Verdict::Take},
        {"ram reference under audio type", "HTTP/1.0 200 OK\r\nContent-Type: audio/x-pn-realaudio",
         "rtsp://example.org/stream.rm\n", Verdict::Undecided},
        {"asx under video/x-ms-asf", "HTTP/1.0 200 OK\r\nContent-Type: video/x-ms-asf",
         "<asx version=\"3.0\"><entry><ref href=\"mms://a/b\"/></entry></asx>" + longText, Verdict::Take},
        {"audio whose first bytes read as text", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg",
         "\xFF\xFB\x90\x64" + std::string(30, 'k'), Verdict::Undecided},
        {"and binary further on", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg",
         "\xFF\xFB\x90\x64" + std::string(30, 'k') + std::string(500, '\x02'), Verdict::Refuse},
        {"asf stream under video/x-ms-asf", "HTTP/1.0 200 OK\r\nContent-Type: video/x-ms-asf",
         std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16), Verdict::Refuse},
        {"untyped text waits for more", "HTTP/1.0 200 OK", pls, Verdict::Undecided},
        {"untyped long text", "HTTP/1.0 200 OK", longText, Verdict::Take},
        {"untyped binary", "HTTP/1.0 200 OK", std::string(600, '\x01'), Verdict::Refuse},
        {"php page serving a pls", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8", pls + longText, Verdict::Take},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(playlistresponse::verdict(c.head, c.body), c.verdict);
    }
}

TEST(PlaylistResponseTest, TextDetection) {
    EXPECT_TRUE(playlistresponse::looksLikeText("File1=http://a/\r\n\tTitle=\xC3\xA9t\xC3\xA9"));
    EXPECT_TRUE(playlistresponse::looksLikeText(std::string("\xFF\xFE[\0p\0l\0", 8)));
    EXPECT_TRUE(playlistresponse::looksLikeText(std::string("[\0p\0l\0a\0y\0", 10))); // UTF-16 without a mark
    EXPECT_FALSE(playlistresponse::looksLikeText(kMp3Start));
    EXPECT_FALSE(playlistresponse::looksLikeText(kOggStart));
    EXPECT_FALSE(playlistresponse::looksLikeText(std::string("ID3\x04\x00\x00\x00\x00\x01\x7f", 10)));
}

TEST(HlsPlaylistTest, RecognisesHls) {
    EXPECT_TRUE(hls::isHls(EString(u"#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n")));
    EXPECT_TRUE(hls::isHls(EString(u"\uFEFF  #EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\nhi.m3u8\r\n")));
    EXPECT_TRUE(hls::isHls(std::string_view("\xEF\xBB\xBF#EXTM3U\n#EXT-X-VERSION:3\n")));
    EXPECT_FALSE(hls::isHls(EString(u"#EXTM3U\n#EXTINF:-1,Radio\nhttp://a/stream\n"))); // a plain extended M3U
    EXPECT_FALSE(hls::isHls(EString(u"[playlist]\nFile1=http://a/x.m3u8\n#EXT-X-\n")));
    EXPECT_TRUE(hls::isMaster(EString(u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhi.m3u8\n")));
    EXPECT_FALSE(hls::isMaster(EString(u"#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n")));
}

TEST(HlsPlaylistTest, ResolvesReferences) {
    struct Case {
        const char* base;
        const char* reference;
        const char* resolved;
    };
    const Case cases[] = {
        {"http://h:8/live/radio.m3u8", "seg1.ts", "http://h:8/live/seg1.ts"},
        {"http://h/live/radio.m3u8?token=a/b", "hi/index.m3u8", "http://h/live/hi/index.m3u8"},
        {"http://h/live/radio.m3u8", "/other/seg.aac", "http://h/other/seg.aac"},
        {"https://h/live/radio.m3u8", "//cdn.example/seg.ts", "https://cdn.example/seg.ts"},
        {"http://h/live/radio.m3u8", "https://cdn.example/a.ts?x=1", "https://cdn.example/a.ts?x=1"},
        {"http://h", "seg.ts", "http://h/seg.ts"},
        {"http://h/radio.m3u8", "seg.ts?redirect=http://x/", "http://h/seg.ts?redirect=http://x/"},
    };
    for (const Case& c : cases) EXPECT_EQ(hls::resolve(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

TEST(HlsPlaylistTest, ChoosesVariants) {
    struct Case {
        const char* name;
        const char16_t* text;
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {"highest audio bandwidth first",
         u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.5\"\nlow/index.m3u8\n"
         u"#EXT-X-STREAM-INF:BANDWIDTH=320000,CODECS=\"mp4a.40.2\"\nhigh/index.m3u8\n"
         u"#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\nmid/index.m3u8\n",
         {"http://h/r/high/index.m3u8", "http://h/r/mid/index.m3u8", "http://h/r/low/index.m3u8"}},
        {"audio before video, whatever the bandwidth",
         u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,mp4a.40.2\"\nvideo.m3u8\n"
         u"#EXT-X-STREAM-INF:BANDWIDTH=96000,CODECS=\"mp4a.40.2\"\naudio.m3u8\n",
         {"http://h/r/audio.m3u8", "http://h/r/video.m3u8"}},
        {"no audio-only variant: the first leads",
         u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=640x360\nsd.m3u8\n"
         u"#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1920x1080\nhd.m3u8\n",
         {"http://h/r/sd.m3u8", "http://h/r/hd.m3u8"}},
        {"audio rendition of a video master",
         u"#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",DEFAULT=NO,URI=\"audio/en.m3u8\"\n"
         u"#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"main\",DEFAULT=YES,URI=\"audio/main.m3u8\"\n"
         u"#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"a\"\nv.m3u8\n",
         {"http://h/r/audio/main.m3u8", "http://h/r/audio/en.m3u8", "http://h/r/v.m3u8"}},
        {"absolute variant addresses, CRLF lines, comments between",
         u"#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=128000\r\n# a comment\r\nhttp://cdn/a.m3u8\r\n",
         {"http://cdn/a.m3u8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8List(hls::variantOrder(c.text, u"http://h/r/master.m3u8")), strings(c.order));
    }
}

TEST(HlsPlaylistTest, SegmentTitles) {
    const std::vector<hls::Segment> segments = hls::segments(
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:4.0,Artist - First\nseg7.ts\n"
        "#EXTINF:4.0,\nseg8.ts\n#EXTINF:4.000,title=\"Second, Part 2\",artist=\"Band\",url=\"song_spot=\\\"T\\\"\"\n"
        "#EXT-X-PROGRAM-DATE-TIME:2026-01-01T00:00:00Z\nhttp://cdn/seg9.ts\n#EXTINF:4,title=\"Alone\"\nseg10.ts\n",
        "http://h/live/radio.m3u8");
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].url, "http://h/live/seg7.ts");
    EXPECT_EQ(segments[0].title, "Artist - First");
    EXPECT_EQ(segments[1].title, "");
    EXPECT_EQ(segments[2].url, "http://cdn/seg9.ts");
    // Titles written as attributes.
    EXPECT_EQ(segments[2].title, "Band - Second, Part 2");
    EXPECT_EQ(segments[3].title, "Alone");
}
