#include <gtest/gtest.h>

#include <vector>

#include "support/RealCases.h"

#include "RecorderTestSupport.h"
#include "recorder/LookBack.h"
#include "recorder/Mp3Writer.h"
#include "recorder/MpegFrameStatistics.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using namespace recordertest;
using namespace testsupport;

namespace {

// Bytes that show where they came from: a counter pattern with no frame sync in it.
std::string counted(size_t length, size_t start = 0) {
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(((start + i) * 7 / 3) % 251);
    return out;
}

} // namespace

TEST(LookBackLimit, RoundsToWholeGranules) {
    struct Case {
        uint32_t requested, stored;
    } cases[] = {{0, 0},
                 {524287, 0},
                 {524288, 524288},
                 {1048575, 524288},
                 {10485760, 10485760},
                 {10485761, 10485760},
                 {0xFFFFFFFFu, 0xFFF80000u}};
    for (const Case& c : cases) EXPECT_EQ(LookBack::roundLimit(c.requested), c.stored) << c.requested;
    EXPECT_EQ(LookBack::keptAfterTrim(10485760), 9437184u);
}

// The cut of a look-back that holds units (pages, frames) when no unit starts at or after the
// byte offset the trim would cut at: the newest unit stays if it fits the limit, else nothing
// does. The buffer never starts inside a unit.
TEST(LookBackLimit, CutWithoutAUnitStartAfterItKeepsTheNewestUnitOrNothing) {
    constexpr uint32_t kLimit = 524288; // keeps 471,860 bytes after a trim
    struct Case {
        const char* name;
        std::vector<size_t> units; // sizes, oldest first
        size_t keptUnits;          // the newest this many are left
    } cases[] = {
        {"within the limit", {100000, 400000}, 2},
        {"a unit starts after the offset", {100000, 100000, 100000, 100000, 100000, 100000}, 4},
        {"the newest unit fits the limit", {60000, 500000}, 1},
        {"the newest unit is larger than the limit", {10000, 530000}, 0},
    };
    // A unit is '|' and then its own letter; the finder sees only the '|'.
    const LookBack::BoundaryFinder bars = [](const uint8_t* data, size_t size, size_t offset) {
        while (offset < size && data[offset] != '|') ++offset;
        return offset;
    };
    for (const Case& c : cases) {
        std::vector<std::string> units;
        for (size_t size : c.units) units.push_back('|' + std::string(size - 1, static_cast<char>('a' + units.size())));
        fennet::EBuffer buffer;
        for (const std::string& unit : units) buffer.append(unit.data(), unit.size());
        LookBack::trimAtBoundary(buffer, kLimit, buffer.size() - units.back().size(), bars);
        std::string expected;
        for (size_t i = units.size() - c.keptUnits; i < units.size(); ++i) expected += units[i];
        EXPECT_TRUE(sameBytes(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), expected))
            << c.name;
    }
}

TEST(Mp3Writer, LookBackKeepsTheNewestBytesWithinTheLimit) {
    const std::string folder = freshFolder();
    Mp3Writer writer;
    writer.setMaxBuffer(10485760);
    const std::string stream = counted(12 * 1048576);
    feedStream(writer, stream, 4 * 1048576);
    writer.openFile(fennet::EString::fromUtf8(folder + "/a.mp3"));
    writer.closeFile();
    const std::string file = readFile(folder + "/a.mp3");
    ASSERT_EQ(file.size(), 9437184u);
    EXPECT_TRUE(sameBytes(file, stream.substr(stream.size() - 9437184)));
}

TEST(Mp3Writer, LimitBelowOneGranuleKeepsNoLookBack) {
    const std::string folder = freshFolder();
    Mp3Writer writer;
    writer.setMaxBuffer(10485760);
    writer.writeStream("early", 5);
    writer.setMaxBuffer(524287); // also drops what is buffered
    writer.writeStream("dropped", 7);
    writer.openFile(fennet::EString::fromUtf8(folder + "/a.mp3"));
    writer.writeStream("next", 4);
    writer.closeFile();
    EXPECT_TRUE(sameBytes(readFile(folder + "/a.mp3"), "next"));
}

TEST(Mp3Writer, FilesCutFromOneStreamHoldEveryByteOnce) {
    const std::string folder = freshFolder();
    Mp3Writer writer;
    writer.setMaxBuffer(10485760);
    const std::string stream = counted(300000);
    // Look-back before the first file, then cuts in the middle of blocks.
    writer.writeStream(stream.data(), 1000);
    writer.trackChanged(); // the track starts here: the look-back before it is dropped
    writer.writeStream(stream.data() + 1000, 49000);
    writer.openFile(fennet::EString::fromUtf8(folder + "/1.mp3"));
    writer.writeStream(stream.data() + 50000, 77777);
    writer.trackChanged();
    writer.openFile(fennet::EString::fromUtf8(folder + "/2.mp3"));
    writer.writeStream(stream.data() + 127777, stream.size() - 127777);
    EXPECT_TRUE(writer.isFileOpen());
    writer.finish();
    EXPECT_FALSE(writer.isFileOpen());
    EXPECT_TRUE(sameBytes(readFile(folder + "/1.mp3"), stream.substr(1000, 126777)));
    EXPECT_TRUE(sameBytes(readFile(folder + "/2.mp3"), stream.substr(127777)));
}

TEST(Mp3Writer, FilesAreCutAtTheFrameNearestTheChange) {
    // MPEG-1 Layer III, 128 kbit/s at 44.1 kHz: 417-byte frames. The change comes while a frame
    // is being received: it stays with the old file when more than half of it had arrived.
    constexpr size_t kFrame = 417;
    const std::string stream = "junk" + mpegFrames(3, 1, 9, kFrame, 10);
    const struct {
        size_t intoFrame; // bytes of frame 4 received at the change
        size_t framesInFirst;
    } cases[] = {{0, 3}, {100, 3}, {208, 3}, {209, 4}, {400, 4}};
    for (const auto& c : cases) {
        const std::string folder = freshFolder();
        Mp3Writer writer;
        writer.openFile(fennet::EString::fromUtf8(folder + "/1.mp3"));
        const size_t at = 4 + 3 * kFrame + c.intoFrame;
        feedStream(writer, stream.substr(0, at), 100);
        writer.openFile(fennet::EString::fromUtf8(folder + "/2.mp3"));
        feedStream(writer, stream.substr(at), 100);
        writer.finish();
        const std::string first = readFile(folder + "/1.mp3");
        const std::string second = readFile(folder + "/2.mp3");
        EXPECT_EQ(first.size(), 4 + c.framesInFirst * kFrame) << c.intoFrame;
        EXPECT_TRUE(sameBytes(first + second, stream)) << c.intoFrame;
        EXPECT_EQ(mp3Frames(second).size(), 10 - c.framesInFirst) << c.intoFrame;
    }
}

TEST(Mp3Writer, FileThatCannotBeOpenedKeepsTheLookBack) {
    const std::string folder = freshFolder();
    Mp3Writer writer;
    writer.setMaxBuffer(1048576);
    writer.writeStream("abc", 3);
    writer.openFile(fennet::EString::fromUtf8(folder + "/missing/a.mp3"));
    EXPECT_FALSE(writer.isFileOpen());
    writer.writeStream("def", 3);
    writer.openFile(fennet::EString::fromUtf8(folder + "/b.mp3"));
    writer.writePcm("pcm is ignored", 14);
    writer.closeFile();
    EXPECT_TRUE(sameBytes(readFile(folder + "/b.mp3"), "abcdef"));
    EXPECT_EQ(writer.extension(), fennet::EString(u"mp3"));
}

TEST(MpegFrameStatistics, BitRateAndTypeFromEachTable) {
    struct Case {
        int version, layer, index, bitrate, kind;
    } cases[] = {
        {3, 1, 9, 128, 1},  // MPEG-1 Layer III
        {3, 1, 14, 320, 1}, {3, 2, 10, 192, 7}, {3, 2, 14, 384, 7}, // Layer II
        {3, 3, 14, 448, 6}, {3, 3, 1, 32, 6},                        // Layer I
        {2, 1, 8, 64, 10},  {2, 2, 14, 160, 9}, {2, 1, 1, 8, 10},    // MPEG-2 Layers II/III
        {2, 3, 14, 256, 8}, {2, 3, 9, 144, 8},                       // MPEG-2 Layer I
        {0, 1, 8, 0, 0},    // MPEG-2.5 is not counted
        {1, 1, 8, 0, 0},    // reserved version
        {3, 0, 8, 0, 0},    // reserved layer
        {3, 1, 0, 0, 0},    // free format
        {3, 1, 15, 0, 0},   // invalid index
    };
    for (const Case& c : cases) {
        MpegFrameStatistics stats;
        const std::string frames = mpegFrames(c.version, c.layer, c.index, 100, 20);
        stats.scan(reinterpret_cast<const uint8_t*>(frames.data()), frames.size());
        EXPECT_EQ(stats.bitrate(), c.bitrate) << c.version << "/" << c.layer << "/" << c.index;
        EXPECT_EQ(stats.streamKind(), c.kind) << c.version << "/" << c.layer << "/" << c.index;
    }
}

TEST(MpegFrameStatistics, TiesGoToTheLowerValueAndOldCountsFade) {
    MpegFrameStatistics stats;
    const std::string mp3At128 = mpegFrames(3, 1, 9, 50, 10);
    const std::string mp3At64 = mpegFrames(3, 1, 5, 50, 10);
    stats.scan(reinterpret_cast<const uint8_t*>(mp3At128.data()), mp3At128.size());
    stats.scan(reinterpret_cast<const uint8_t*>(mp3At64.data()), mp3At64.size());
    EXPECT_EQ(stats.bitrate(), 64);
    // Same bit rate, two types with equal counts: the lower type code.
    const std::string layer2At64 = mpegFrames(3, 2, 4, 50, 10);
    stats.scan(reinterpret_cast<const uint8_t*>(layer2At64.data()), layer2At64.size());
    EXPECT_EQ(stats.bitrate(), 64);
    EXPECT_EQ(stats.streamKind(), 1);

    // Past 100,000 frames of one rate every count is divided by 10,000: 100,001 frames at 128
    // become 10, and 11 fresh frames at 96 then outweigh them.
    MpegFrameStatistics fading;
    const std::string many = mpegHeader(3, 1, 9) + std::string(2, '\0');
    std::string block;
    for (int i = 0; i < 100001; ++i) block += many;
    fading.scan(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    EXPECT_EQ(fading.bitrate(), 128);
    const std::string fresh = mpegFrames(3, 1, 7, 50, 11);
    fading.scan(reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size());
    EXPECT_EQ(fading.bitrate(), 96);
}

TEST(MpegFrameStatistics, RealFiles) {
    REQUIRE_REALCASES();
    struct Case {
        const char* file;
        int bitrate, kind;
    } cases[] = {
        {"tinytag/cbr.mp3", 128, 1},
        {"tinytag/mpeg1_32khz_cbr.mp3", 192, 1},
        {"tinytag/detect_mp1_mpeg1.x", 224, 6},
        {"tinytag/detect_mp2_mpeg1.x", 384, 7},
        {"tinytag/detect_mp2_mpeg2.x", 160, 9},
        {"mutagen/silence-44-s-v1.mp3", 32, 1},
    };
    for (const Case& c : cases) {
        Mp3Writer writer;
        const std::string bytes = readFile(realCasesDir() + "/media/" + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        feedStream(writer, bytes, 1000);
        EXPECT_EQ(writer.bitrate(), c.bitrate) << c.file;
        EXPECT_EQ(writer.streamKind(), c.kind) << c.file;
        writer.setFormat(44100, 2); // a new stream starts counting afresh
        EXPECT_EQ(writer.bitrate(), 0);
        EXPECT_EQ(writer.streamKind(), 0);
    }
}
