#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "RecorderTestSupport.h"
#include "recorder/LameWriter.h"
#include "recorder/MpegHeader.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

using namespace recordertest;
using namespace testsupport;

namespace {

constexpr int kRate = 44100;
constexpr int kFrame = 1152;

fennet::EString path(const std::string& folder, const std::string& name) {
    return fennet::EString::fromUtf8(folder + "/" + name);
}

// Encodes PCM into the named files: the writer opens the next file at each cut (sample counts).
void encode(LameWriter& writer, const std::string& pcm, int channels, const std::vector<std::string>& files,
            const std::vector<int>& cuts) {
    writer.setFormat(kRate, static_cast<uint32_t>(channels));
    writer.openFile(fennet::EString::fromUtf8(files[0]));
    size_t from = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const size_t to = static_cast<size_t>(cuts[i]) * channels * 2;
        feedPcm(writer, pcm.substr(from, to - from), 3000);
        writer.trackChanged();
        writer.openFile(fennet::EString::fromUtf8(files[i + 1]));
        from = to;
    }
    feedPcm(writer, pcm.substr(from), 3000);
    writer.finish();
}

} // namespace

TEST(LameWriter, EncodesConstantBitRateFramesInTheSourcesChannelMode) {
    struct Case {
        int channels;
        int32_t requested, used;
        uint8_t mode;
    } cases[] = {{2, 100, 96, 1}, {1, 64, 64, 3}, {2, 200, 192, 1}};
    for (const Case& c : cases) {
        const std::string source = media("source" + std::to_string(c.channels) + ".mp2",
                                                    "-f lavfi -i sine=frequency=500:duration=3 -ar 44100 -ac " +
                                                        std::to_string(c.channels) + " -c:a mp2 -b:a 192k");
        ASSERT_FALSE(source.empty());
        const std::string pcm = ffmpegDecode(source, kRate, c.channels, DecodeFrom::File);
        ASSERT_GT(pcm.size(), 100000u);
        const std::string folder = freshFolder();
        LameWriter writer;
        ASSERT_TRUE(writer.isReady());
        writer.setBitrate(c.requested);
        encode(writer, pcm, c.channels, {folder + "/a.mp3"}, {});
        const std::string file = readFile(folder + "/a.mp3");
        const std::vector<Mp3Frame> all = mp3Frames(file);
        ASSERT_FALSE(all.empty()) << c.channels;
        for (const Mp3Frame& f : all) {
            ASSERT_EQ(f.header.version, 10);
            ASSERT_EQ(f.header.layer, 3);
            ASSERT_EQ(f.header.bitrate, c.used);
            ASSERT_EQ(f.header.sampleRate, kRate);
            ASSERT_EQ(f.mode, c.mode);
            ASSERT_TRUE(f.original);
            ASSERT_FALSE(f.crc || f.priv || f.copyright);
            ASSERT_EQ(f.mainDataBegin, 0);
        }
        // Every input sample comes out, the encoder's delay of 576 samples before them and
        // libmp3lame's end padding to a whole frame, at least 576 samples, after them.
        const std::string decoded = ffmpegDecode(folder + "/a.mp3", kRate, c.channels, DecodeFrom::File);
        const long samples = static_cast<long>(pcm.size() / (2 * c.channels));
        const long out = static_cast<long>(decoded.size() / (2 * c.channels));
        EXPECT_GE(out, samples + 576 + 576) << c.channels;
        EXPECT_LT(out, samples + 576 + 576 + kFrame) << c.channels;
        EXPECT_EQ(static_cast<long>(all.size()) * kFrame, out) << c.channels;
    }
}

TEST(LameWriter, FilesCutFromOneStreamJoinWithoutAGapOrAnOverlap) {
    // Silence, then a tone from sample 88200 on, cut into two files right there.
    const int cut = 2 * kRate;
    const std::string pcm = silencePcm(2, cut) + sinePcm(kRate, 2, 2 * kRate + 777, 440);
    const std::string folder = freshFolder();
    LameWriter whole;
    encode(whole, pcm, 2, {folder + "/whole.mp3"}, {});
    LameWriter cutter;
    encode(cutter, pcm, 2, {folder + "/1.mp3", folder + "/2.mp3"}, {cut});
    const std::string one = readFile(folder + "/1.mp3");
    const std::string two = readFile(folder + "/2.mp3");
    // The two files are the one encoder stream, split between two frames.
    EXPECT_TRUE(sameBytes(one + two, readFile(folder + "/whole.mp3")));
    ASSERT_FALSE(mp3Frames(one).empty());
    ASSERT_FALSE(mp3Frames(two).empty());
    // The split falls on the frame nearest the cut in the audio.
    const long firstFrames = static_cast<long>(mp3Frames(one).size());
    EXPECT_LE(std::labs(firstFrames * kFrame - (cut + kLameDelay)), kFrame / 2);
    // Neither file carries more than one frame of the other track.
    EXPECT_LE(loudFrames(ffmpegDecode(folder + "/1.mp3", kRate, 2, DecodeFrom::File), 2), 1);
    EXPECT_LE(quietFrames(ffmpegDecode(folder + "/2.mp3", kRate, 2, DecodeFrom::File), 2), 1);
}

TEST(LameWriter, WithoutContinuousEncodingAFileStartsAtTheNextPcm) {
    const std::string pcm = sinePcm(kRate, 2, 3 * kRate, 300);
    const std::string folder = freshFolder();
    LameWriter writer;
    writer.setFormat(kRate, 2);
    feedPcm(writer, pcm.substr(0, kRate * 4)); // one second before any file: dropped
    writer.openFile(path(folder, "a.mp3"));
    feedPcm(writer, pcm.substr(kRate * 4));
    writer.finish();
    const long out = static_cast<long>(ffmpegDecode(folder + "/a.mp3", kRate, 2, DecodeFrom::File).size() / 4);
    EXPECT_NEAR(out, 2 * kRate + kLameDelay, 2 * kFrame);
}

TEST(LameWriter, ContinuousEncodingStartsTheFileAtTheTrackChange) {
    const std::string pcm = sinePcm(kRate, 1, 4 * kRate, 300);
    const std::string folder = freshFolder();
    LameWriter writer;
    writer.setContinuous(true);
    writer.setMaxBuffer(1048576);
    writer.setFormat(kRate, 1);
    feedPcm(writer, pcm.substr(0, kRate * 2));        // the previous track
    writer.trackChanged();
    feedPcm(writer, pcm.substr(kRate * 2, kRate * 2)); // one second of the new track, then the file
    writer.openFile(path(folder, "a.mp3"));
    feedPcm(writer, pcm.substr(kRate * 4));
    writer.finish();
    const long out = static_cast<long>(ffmpegDecode(folder + "/a.mp3", kRate, 1, DecodeFrom::File).size() / 2);
    EXPECT_NEAR(out, 3 * kRate + kLameDelay, kFrame);
}

TEST(LameWriter, BitRateBands) {
    struct Case {
        uint32_t requested;
        int32_t used;
    } cases[] = {{0, 32},    {36, 32},   {37, 40},   {44, 40},   {45, 48},   {48, 48},   {49, 56},
                 {60, 56},   {61, 64},   {64, 64},   {65, 80},   {72, 80},   {73, 96},   {100, 96},
                 {104, 96},  {105, 112}, {120, 112}, {121, 128}, {144, 128}, {145, 160}, {176, 160},
                 {177, 192}, {208, 192}, {209, 224}, {240, 224}, {241, 256}, {288, 256}, {289, 320},
                 {300, 320}, {0xFFFFFFFFu, 320}};
    for (const Case& c : cases) EXPECT_EQ(LameWriter::snapBitrate(c.requested), c.used) << c.requested;
}

TEST(LameWriter, MissingLibraryLeavesTheWriterNotReadyAndWritesNothing) {
    const std::string folder = freshFolder();
    LameWriter writer(u"libmp3lame-not-installed.so.0");
    EXPECT_FALSE(writer.isReady());
    writer.setFormat(kRate, 2);
    EXPECT_FALSE(writer.isReady());
    writer.openFile(path(folder, "a.mp3"));
    feedPcm(writer, sinePcm(kRate, 2, kRate, 300));
    EXPECT_FALSE(writer.isFileOpen());
    writer.finish();
    EXPECT_FALSE(fileExists(folder + "/a.mp3"));
}

TEST(LameWriter, FormatTheEncoderRefusesLeavesTheWriterNotReadyForThatStream) {
    LameWriter writer;
    writer.setFormat(kRate, 6);
    EXPECT_FALSE(writer.isReady());
    writer.setFormat(kRate, 2);
    EXPECT_TRUE(writer.isReady());
}

TEST(LameWriter, LibraryInTheProgramFolderComesFirst) {
    const std::string folder = freshFolder();
    ASSERT_EQ(::symlink("/usr/lib/x86_64-linux-gnu/libmp3lame.so.0", (folder + "/liblocal-lame.so").c_str()), 0);
    ::setenv("RAVLUNE_HOME", folder.c_str(), 1);
    LameWriter local(u"liblocal-lame.so");
    ::unsetenv("RAVLUNE_HOME");
    EXPECT_TRUE(local.isReady());
    LameWriter elsewhere(u"liblocal-lame.so");
    EXPECT_FALSE(elsewhere.isReady());
}
