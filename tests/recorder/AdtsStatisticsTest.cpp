#include <gtest/gtest.h>

#include "RecorderTestSupport.h"
#include "recorder/AdtsStatistics.h"
#include "recorder/LameWriter.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

using namespace recordertest;
using namespace testsupport;

namespace {

// An ADTS frame whose header says `length` bytes (size bytes long, the length by default).
std::string adtsFrame(int rateIndex, uint32_t length, uint32_t fullness, size_t size = 0) {
    std::string f(size ? size : length, '\0');
    f[0] = static_cast<char>(0xFF);
    f[1] = static_cast<char>(0xF1);
    f[2] = static_cast<char>(0x40 | rateIndex << 2);
    f[3] = static_cast<char>(0x80 | (length >> 11 & 3));
    f[4] = static_cast<char>(length >> 3 & 0xFF);
    f[5] = static_cast<char>((length & 7) << 5 | (fullness >> 6 & 0x1F));
    f[6] = static_cast<char>((fullness & 0x3F) << 2);
    return f;
}

int32_t average(const std::string& bytes) {
    return adtsAverageBitrate(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

TEST(AdtsStatistics, FrameBitRateFromLengthFullnessAndRate) {
    // (L * 8 + F / 2) * rate / 1024 bit/s per frame, averaged per block in kbit/s.
    EXPECT_EQ(average(adtsFrame(4, 372, 0) + adtsFrame(4, 372, 0)), 128);   // 372*8*44100/1024 = 128165
    EXPECT_EQ(average(adtsFrame(3, 300, 2047) + adtsFrame(3, 300, 2047)), 160); // (2400+1023)*48000/1024
    EXPECT_EQ(average(adtsFrame(4, 372, 0) + adtsFrame(8, 200, 0)), 76);    // (128165 + 25000) / 2
    EXPECT_EQ(average(adtsFrame(13, 372, 0) + adtsFrame(13, 372, 0)), 0);   // reserved rate index
    EXPECT_EQ(average("no header here at all"), 0);
    EXPECT_EQ(average(std::string(8, '\xFF')), 0); // too short to scan
    // A frame of length 0 moves the scan on by one byte: the next header is still found.
    EXPECT_EQ(average(adtsFrame(4, 0, 0, 7) + adtsFrame(4, 372, 0) + std::string(8, '\0')), 64);
}

TEST(AdtsStatistics, MostFrequentBlockAverage) {
    AdtsBitrateHistogram histogram;
    EXPECT_EQ(histogram.bitrate(), 0);
    const std::string at128 = adtsFrame(4, 372, 0) + adtsFrame(4, 372, 0);
    const std::string at64 = adtsFrame(4, 186, 0) + adtsFrame(4, 186, 0);
    for (const std::string* block : {&at128, &at64, &at128, &at64})
        histogram.scan(reinterpret_cast<const uint8_t*>(block->data()), block->size());
    EXPECT_EQ(histogram.bitrate(), 64); // a tie: the lower one
    histogram.scan(reinterpret_cast<const uint8_t*>(at128.data()), at128.size());
    EXPECT_EQ(histogram.bitrate(), 128);
    // Block averages outside 1 to 511 are not counted.
    const std::string huge = adtsFrame(0, 8000, 0) + adtsFrame(0, 8000, 0);
    for (int i = 0; i < 5; ++i) histogram.scan(reinterpret_cast<const uint8_t*>(huge.data()), huge.size());
    EXPECT_EQ(histogram.bitrate(), 128);
}

TEST(AdtsStatistics, AacStreamShowsItsBitRateThroughTheLameWriter) {
    const std::string aac = media("tone.aac", "-f lavfi -i sine=frequency=440:duration=4 -ac 2 -c:a aac -b:a 128k -f adts");
    ASSERT_FALSE(aac.empty());
    LameWriter writer;
    writer.setFormat(44100, 2);
    feedStream(writer, readFile(aac), 8192);
    // The buffer-fullness term counts FFmpeg's "variable" fullness 0x7FF as 1023 bits a frame,
    // so the estimate runs above the nominal 128.
    EXPECT_GE(writer.bitrate(), 100);
    EXPECT_LE(writer.bitrate(), 200);
    EXPECT_EQ(writer.streamKind(), 0);
    writer.setFormat(44100, 2);
    EXPECT_EQ(writer.bitrate(), 0);
}
