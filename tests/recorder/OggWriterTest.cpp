#include <gtest/gtest.h>

#include "support/RealCases.h"

#include "RecorderTestSupport.h"
#include "recorder/OggWriter.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

using namespace recordertest;
using namespace testsupport;

namespace {

fennet::EString path(const std::string& folder, const std::string& name) {
    return fennet::EString::fromUtf8(folder + "/" + name);
}

// Two logical streams one after the other, as a server chains tracks.
struct Chain {
    std::string headers1 = vorbisHeaders(1, 96000);
    std::string audio1 = oggAudio(1, 2, 6, 3000, '1');
    std::string last1 = oggPage(4, 1, 8, 500, 'e');
    std::string headers2 = vorbisHeaders(2, 160000);
    std::string audio2 = oggAudio(2, 2, 6, 3000, '2');
    std::string next = oggPage(0, 2, 8, 100, 'n'); // only its start is fed: it completes audio2

    std::string stream1() const { return headers1 + audio1 + last1; }
    std::string stream2() const { return headers2 + audio2; }
    std::string all() const { return stream1() + stream2() + next.substr(0, 27); }
};

// How the recorder starts a stream: the bytes received while connecting, then the first file.
void startStream(OggWriter& writer, const std::string& stream, size_t preRecord, const fennet::EString& file) {
    writer.setMaxBuffer(10485760);
    writer.setFormat(44100, 2);
    writer.writeStream(stream.data(), preRecord);
    writer.openFile(file);
}

// Plays the stream into the writer as the recorder does at title changes: the stream starts with
// file 1.ogg, each offset brings trackChanged and the next numbered file, finish ends it.
void recordTitles(OggWriter& writer, const std::string& stream, const std::string& folder, size_t preRecord,
                  const std::vector<size_t>& titlesAt, size_t block = 1111) {
    startStream(writer, stream, preRecord, path(folder, "1.ogg"));
    size_t fed = preRecord;
    for (size_t i = 0; i < titlesAt.size(); ++i) {
        feedStream(writer, stream.substr(fed, titlesAt[i] - fed), block);
        fed = titlesAt[i];
        writer.trackChanged();
        writer.openFile(path(folder, std::to_string(i + 2) + ".ogg"));
        EXPECT_TRUE(writer.isFileOpen()) << "title " << i + 2;
    }
    feedStream(writer, stream.substr(fed), block);
    writer.finish();
}

} // namespace

TEST(OggWriter, FileBeginsWithTheHeaderPagesAndHoldsTheAudioPages) {
    const std::string folder = freshFolder();
    OggWriter writer;
    writer.setMaxBuffer(10485760);
    writer.setFormat(44100, 2);
    const std::string headers = vorbisHeaders(7, 128000);
    const std::string audio = oggAudio(7, 2, 10, 2000, 'x');
    writer.writeStream(headers.data(), headers.size());
    writer.writeStream(audio.data(), 5 * audio.size() / 10);
    EXPECT_EQ(writer.bitrate(), 128);
    EXPECT_EQ(writer.streamKind(), 2);
    EXPECT_EQ(writer.extension(), fennet::EString(u"ogg"));
    writer.openFile(path(folder, "a.ogg"));
    EXPECT_TRUE(writer.isFileOpen());
    feedStream(writer, audio.substr(5 * audio.size() / 10), 777);
    writer.writePcm("ignored", 7);
    writer.closeFile();
    EXPECT_FALSE(writer.isFileOpen());
    // The last page waits for the start of the page after it.
    EXPECT_TRUE(sameBytes(readFile(folder + "/a.ogg"), headers + audio.substr(0, 9 * audio.size() / 10)));
    writer.setFormat(44100, 2);
    EXPECT_EQ(writer.bitrate(), 0);
}

TEST(OggWriter, PageWaitsUntilTheNextPageHasStarted) {
    const std::string folder = freshFolder();
    OggWriter writer;
    const std::string headers = vorbisHeaders(3, 64000);
    const std::string page = oggPage(0, 3, 2, 1000, 'p');
    const std::string after = oggPage(0, 3, 3, 1000, 'q');
    writer.openFile(path(folder, "a.ogg"));
    writer.writeStream(headers.data(), headers.size());
    writer.writeStream(page.data(), page.size());
    writer.writeStream(after.data(), 26);
    writer.closeFile();
    EXPECT_TRUE(sameBytes(readFile(folder + "/a.ogg"), headers));
    writer.openFile(path(folder, "b.ogg"));
    writer.writeStream(after.data() + 26, 1); // 27 header bytes of the next page: the page is done
    writer.closeFile();
    EXPECT_TRUE(sameBytes(readFile(folder + "/b.ogg"), headers + page));
}

TEST(OggWriter, GarbageBetweenPagesIsDropped) {
    const std::string folder = freshFolder();
    OggWriter writer;
    writer.setMaxBuffer(10485760);
    const std::string headers = vorbisHeaders(3, 64000);
    const std::string a = oggPage(0, 3, 2, 1000, 'a');
    const std::string b = oggPage(0, 3, 3, 1000, 'b');
    const std::string c = oggPage(0, 3, 4, 1000, 'c');
    const std::string junk = "junk OggX Ogg\xff\xfe";
    const std::string stream = junk + headers + a + junk + b + c + junk + oggPage(0, 3, 5, 10).substr(0, 27);
    feedStream(writer, stream, 100);
    writer.openFile(path(folder, "a.ogg"));
    writer.closeFile();
    EXPECT_TRUE(sameBytes(readFile(folder + "/a.ogg"), headers + a + b + c));
}

TEST(OggWriter, LookBackIsCutAtAPageStart) {
    const std::string folder = freshFolder();
    OggWriter writer;
    writer.setMaxBuffer(524288 + 1000);
    const std::string headers = vorbisHeaders(5);
    // Units of a page whose packet goes on over two continued pages.
    std::string units;
    for (uint32_t i = 0; i < 150; ++i) {
        const char fill = static_cast<char>('A' + i % 26);
        units += oggPage(0, 5, 2 + 3 * i, 255 * 10, fill, true) + oggPage(1, 5, 3 + 3 * i, 255 * 6, fill, true) +
                 oggPage(1, 5, 4 + 3 * i, 1200, fill);
    }
    const std::string stream = headers + units + oggPage(0, 5, 999, 10).substr(0, 27);
    feedStream(writer, stream, 5000);
    writer.openFile(path(folder, "a.ogg"));
    writer.closeFile();
    const std::string file = readFile(folder + "/a.ogg");
    ASSERT_EQ(file.substr(0, headers.size()), headers);
    // The look-back is cut at a page start whenever it grows past the limit, keeping 90 %.
    const std::string kept = file.substr(headers.size());
    const size_t unit = units.size() / 150;
    EXPECT_LE(kept.size(), 524288u);
    EXPECT_GT(kept.size(), 524288u - 52428u - unit);
    EXPECT_EQ(kept.substr(0, 4), "OggS");
    EXPECT_TRUE(sameBytes(kept, units.substr(units.size() - kept.size())));
}

TEST(OggWriter, LimitBelowOneGranuleKeepsNoLookBack) {
    const std::string folder = freshFolder();
    OggWriter writer;
    writer.setMaxBuffer(524287);
    const std::string headers = vorbisHeaders(5);
    const std::string early = oggAudio(5, 2, 4, 1000, 'e');
    const std::string late = oggAudio(5, 6, 3, 1000, 'l');
    writer.writeStream((headers + early).data(), headers.size() + early.size());
    writer.openFile(path(folder, "a.ogg"));
    const std::string rest = late + oggPage(0, 5, 9, 10).substr(0, 27);
    writer.writeStream(rest.data(), rest.size());
    writer.closeFile();
    // The last early page was still waiting for its successor when the file opened.
    EXPECT_TRUE(sameBytes(readFile(folder + "/a.ogg"), headers + early.substr(3 * early.size() / 4) + late));
}

// The recorder's order at a title change: trackChanged, then openFile of the next file. Either
// the stream boundary or the announcement comes first; the files come out the same.
TEST(OggWriter, ChainedStreamsLandInOneFileEach) {
    const Chain chain;
    const std::string all = chain.all();
    const size_t boundary = chain.stream1().size();
    struct Order {
        const char* name;
        size_t announceAt;
    } orders[] = {
        {"boundary first", boundary + chain.headers2.size() + 2 * 3000},
        {"boundary right before", boundary + 60},
        {"announcement first", boundary - 500 - 3 * 3000},
        {"announcement right before", boundary - 100},
    };
    for (const Order& order : orders) {
        const std::string folder = freshFolder();
        OggWriter writer;
        recordTitles(writer, all, folder, 1500, {order.announceAt});
        EXPECT_TRUE(sameBytes(readFile(folder + "/1.ogg"), chain.stream1())) << order.name;
        EXPECT_TRUE(sameBytes(readFile(folder + "/2.ogg"), chain.stream2())) << order.name;
    }
}

TEST(OggWriter, SwitchedOffAtATitleChangeTheFileStillGetsTheRestOfItsStream) {
    const Chain chain;
    const std::string all = chain.all();
    const std::string folder = freshFolder();
    OggWriter writer;
    startStream(writer, all, 100, path(folder, "1.ogg"));
    const size_t early = chain.headers1.size() + 2 * 3000;
    feedStream(writer, all.substr(100, early - 100));
    writer.trackChanged();
    writer.closeFile();
    EXPECT_FALSE(writer.isFileOpen());
    feedStream(writer, all.substr(early));
    EXPECT_TRUE(sameBytes(readFile(folder + "/1.ogg"), chain.stream1()));
    // The new stream waits in the look-back buffer for a file.
    writer.openFile(path(folder, "2.ogg"));
    writer.finish();
    EXPECT_TRUE(sameBytes(readFile(folder + "/2.ogg"), chain.stream2()));
}

TEST(OggWriter, NextStreamWithTheSameTitleGoesOnInTheSameFile) {
    // No title change follows the boundary: after a while the file carries on as a chained file.
    const std::string folder = freshFolder();
    OggWriter writer;
    const std::string first = vorbisHeaders(1) + oggAudio(1, 2, 3, 3000, '1') + oggPage(4, 1, 5, 100, 'e');
    const std::string second = vorbisHeaders(2) + oggAudio(2, 2, 400, 3000, '2');
    const std::string all = first + second + oggPage(0, 2, 999, 10).substr(0, 27);
    startStream(writer, all, 0, path(folder, "1.ogg"));
    feedStream(writer, all, 4000);
    writer.closeFile();
    EXPECT_TRUE(sameBytes(readFile(folder + "/1.ogg"), first + second));
}

TEST(OggWriter, ChangeWithoutAStreamBoundarySwitchesFilesSoonAfter) {
    const std::string folder = freshFolder();
    OggWriter writer;
    const std::string headers = vorbisHeaders(1);
    const std::string audio = oggAudio(1, 2, 60, 3000, 'a') + oggPage(0, 1, 99, 10).substr(0, 27);
    startStream(writer, headers, headers.size(), path(folder, "1.ogg"));
    const size_t page = oggPage(0, 1, 2, 3000).size();
    feedStream(writer, audio.substr(0, 10 * page), page);
    writer.trackChanged();
    writer.openFile(path(folder, "2.ogg"));
    feedStream(writer, audio.substr(10 * page), page);
    writer.finish();
    const std::string one = readFile(folder + "/1.ogg");
    const std::string two = readFile(folder + "/2.ogg");
    ASSERT_EQ(one.substr(0, headers.size()), headers);
    ASSERT_EQ(two.substr(0, headers.size()), headers);
    // Every audio page exactly once, the switch within the wait of kBoundaryLag bytes.
    EXPECT_TRUE(sameBytes(one.substr(headers.size()) + two.substr(headers.size()), audio.substr(0, 60 * page)));
    EXPECT_LE(one.size() - headers.size(), 10 * page + OggWriter::kBoundaryLag + 2 * page);
    EXPECT_GE(one.size() - headers.size(), 10 * page);
}

TEST(OggWriter, EndPageWithAContinuedPacketEndsTheFile) {
    const std::string folder = freshFolder();
    OggWriter writer;
    const std::string first = vorbisHeaders(1) + oggPage(0, 1, 2, 255 * 8, 'a', true) + oggPage(5, 1, 3, 300, 'b');
    const std::string second = vorbisHeaders(2) + oggAudio(2, 2, 3, 1000, 'c');
    const std::string all = first + second + oggPage(0, 2, 9, 10).substr(0, 27);
    startStream(writer, all, 0, path(folder, "1.ogg"));
    feedStream(writer, all, 999);
    writer.trackChanged();
    writer.openFile(path(folder, "2.ogg"));
    writer.finish();
    EXPECT_TRUE(sameBytes(readFile(folder + "/1.ogg"), first));
    EXPECT_TRUE(sameBytes(readFile(folder + "/2.ogg"), second));
}

TEST(OggWriter, RealFilesComeOutUnchanged) {
    REQUIRE_REALCASES();
    struct Case {
        const char* file;
        size_t trailingJunk;
    } cases[] = {{"tinytag/classical.ogg", 0}, {"mutagen/multipagecomment.ogg", 0}, {"tinytag/data_after_eos.ogg", 96}};
    for (const Case& c : cases) {
        const std::string folder = freshFolder();
        const std::string bytes = readFile(realCasesDir() + "/media/" + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        OggWriter writer;
        writer.setMaxBuffer(10485760);
        writer.setFormat(44100, 2);
        writer.openFile(path(folder, "a.ogg"));
        feedStream(writer, bytes, 1500);
        writer.finish();
        EXPECT_TRUE(sameBytes(readFile(folder + "/a.ogg"), bytes.substr(0, bytes.size() - c.trailingJunk))) << c.file;
    }
}

// Two logical streams made by ffmpeg, 2 s each, for a chained Ogg stream.
std::pair<std::string, std::string> chainOf(const std::string& name, const std::string& codec, int serial,
                                            int secondChannels = 2) {
    const std::string a = media("chain-a" + name, "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a " + codec +
                                                      " -serial_offset " + std::to_string(serial));
    const std::string b = media("chain-b" + name, "-f lavfi -i sine=frequency=660:duration=2 -ac " +
                                                      std::to_string(secondChannels) + " -c:a " + codec +
                                                      " -serial_offset " + std::to_string(serial + 10));
    return {a.empty() ? std::string() : readFile(a), b.empty() ? std::string() : readFile(b)};
}

// Recorded with a title change at announceAt, the chain gives two files, each one of its streams
// byte for byte, each decoding alone to its 2 s.
void expectFilePerStream(const std::string& first, const std::string& second, size_t announceAt, size_t block, int rate) {
    const std::string folder = freshFolder();
    OggWriter writer;
    recordTitles(writer, first + second, folder, block, {announceAt}, 1317);
    EXPECT_TRUE(sameBytes(readFile(folder + "/1.ogg"), first)) << announceAt;
    EXPECT_TRUE(sameBytes(readFile(folder + "/2.ogg"), second)) << announceAt;
    for (const char* name : {"/1.ogg", "/2.ogg"}) {
        const std::string pcm = ffmpegDecode(folder + name, rate, 2, DecodeFrom::File);
        EXPECT_NEAR(static_cast<double>(pcm.size()) / (rate * 4), 2.0, 0.05) << name;
    }
}

TEST(OggWriter, ChainedVorbisFilesDecodeAlone) {
    const auto [first, second] = chainOf(".ogg", "libvorbis", 10);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    for (size_t announceAt : {first.size() - 700, first.size() + 5000}) expectFilePerStream(first, second, announceAt, 4000, 44100);
}

// A second title change while the writer still waits for the first one's stream boundary takes
// over the waiting file: it has received nothing and does not stay on disk.
TEST(OggWriter, SecondTitleWithinOneWaitTakesOverTheWaitingFile) {
    const Chain chain;
    const std::string all = chain.all();
    const size_t boundary = chain.stream1().size();
    struct Case {
        const char* name;
        size_t first, second; // where the two title changes come
    } cases[] = {
        {"apart", chain.headers1.size() + 3000, boundary - 100},
        {"close together", boundary - 2000, boundary - 1500},
        {"back to back", boundary - 5000, boundary - 5000},
    };
    for (const Case& c : cases) {
        const std::string folder = freshFolder();
        OggWriter writer;
        recordTitles(writer, all, folder, 1500, {c.first, c.second});
        EXPECT_TRUE(sameBytes(readFile(folder + "/1.ogg"), chain.stream1())) << c.name;
        EXPECT_FALSE(fileExists(folder + "/2.ogg")) << c.name;
        EXPECT_TRUE(sameBytes(readFile(folder + "/3.ogg"), chain.stream2())) << c.name;
    }
}

// Title changes with no stream boundary, each sooner than the wait: files still change within
// the wait after the first of them, and every audio page lands in exactly one file.
TEST(OggWriter, TitlesQuickerThanTheWaitStillChangeFiles) {
    const std::string folder = freshFolder();
    const std::string headers = vorbisHeaders(1);
    const size_t page = oggPage(0, 1, 2, 3000).size();
    const int pages = 200;
    const std::string audio = oggAudio(1, 2, pages, 3000, 'a');
    const std::string stream = headers + audio + oggPage(0, 1, 999, 10).substr(0, 27);
    constexpr int kFirst = 10, kEvery = 5, kTitles = 30; // a title every 15 kB from page 10 on
    std::vector<size_t> titlesAt;
    for (int i = 0; i < kTitles; ++i) titlesAt.push_back(headers.size() + static_cast<size_t>(kFirst + kEvery * i) * page);
    OggWriter writer;
    recordTitles(writer, stream, folder, headers.size(), titlesAt, page);
    std::string pieces;
    size_t files = 0;
    for (int i = 1; i <= kTitles + 1; ++i) {
        const std::string name = folder + "/" + std::to_string(i) + ".ogg";
        if (!fileExists(name)) continue;
        ++files;
        const std::string file = readFile(name);
        ASSERT_GT(file.size(), headers.size()) << i;
        ASSERT_EQ(file.substr(0, headers.size()), headers) << i;
        pieces += file.substr(headers.size());
        if (i == 1) {
            EXPECT_LE(file.size() - headers.size(), kFirst * page + OggWriter::kBoundaryLag + page);
        }
    }
    EXPECT_TRUE(sameBytes(pieces, audio));
    EXPECT_GE(files, 3u);
    EXPECT_TRUE(fileExists(folder + "/" + std::to_string(kTitles + 1) + ".ogg")); // the last title has its file
}

// Received bytes that do not complete a page unit are kept only up to a cap: bytes with no
// capture pattern go at once, and a page that is never followed by another is given up once
// more than kMaxPendingInput bytes wait behind it. The stream after them is recorded as usual.
TEST(OggWriter, InputThatCompletesNoPageStaysBounded) {
    const std::string headers = vorbisHeaders(4);
    const std::string stray = oggPage(0, 4, 2, 2000, 's'); // followed by junk instead of a page
    const std::string audio = oggAudio(4, 3, 4, 3000, 'a');
    const std::string next = oggPage(0, 4, 99, 10).substr(0, 27);
    struct Case {
        const char* name;
        std::string before, after; // around the junk
        size_t junk;
        std::string expected;
    } cases[] = {
        {"junk before the first page", "", headers, 6 * 1048576, headers + audio},
        {"a page with junk behind it, below the cap", headers + stray, "", 1048576, headers + stray + audio},
        {"a page with junk behind it, past the cap", headers + stray, "", OggWriter::kMaxPendingInput + 1048576,
         headers + audio},
    };
    for (const Case& c : cases) {
        const std::string folder = freshFolder();
        OggWriter writer;
        writer.setMaxBuffer(10485760);
        writer.setFormat(44100, 2);
        feedStream(writer, c.before + std::string(c.junk, 'j') + c.after + audio + next, 262144);
        writer.openFile(path(folder, "a.ogg"));
        writer.closeFile();
        EXPECT_TRUE(sameBytes(readFile(folder + "/a.ogg"), c.expected)) << c.name;
    }
}

// A first page is as long as its lacing values say: an Opus identification page is 47 bytes,
// not the 58 of a Vorbis one.
TEST(OggWriter, FirstPageOfAnyLengthStartsTheStream) {
    const auto [first, second] = chainOf(".opus.ogg", "libopus", 30, 1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(first.substr(47, 4), "OggS"); // the second page starts right after the 47-byte first one
    expectFilePerStream(first, second, first.size() - 500, 40, 48000);
}
