#include <gtest/gtest.h>

#include "RecorderTestSupport.h"
#include "recorder/AdtsFrames.h"
#include "recorder/LameWriter.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

using namespace recordertest;
using namespace testsupport;

namespace {

// An ADTS frame of `length` bytes with that buffer fullness and sampling-rate index.
std::string adtsFrame(int rateIndex, uint32_t length, uint32_t fullness = 0x7FF) {
    std::string f(length, '\0');
    f[0] = static_cast<char>(0xFF);
    f[1] = static_cast<char>(0xF1);
    f[2] = static_cast<char>(0x40 | rateIndex << 2);
    f[3] = static_cast<char>(0x80 | (length >> 11 & 3));
    f[4] = static_cast<char>(length >> 3 & 0xFF);
    f[5] = static_cast<char>((length & 7) << 5 | (fullness >> 6 & 0x1F));
    f[6] = static_cast<char>((fullness & 0x3F) << 2);
    return f;
}

int32_t rateOf(const std::string& bytes, size_t block) {
    AdtsBitrate rate;
    for (size_t p = 0; p < bytes.size(); p += block)
        rate.scan(reinterpret_cast<const uint8_t*>(bytes.data()) + p, std::min(block, bytes.size() - p));
    return rate.bitrate();
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

} // namespace

TEST(AdtsFrames, RateFromFrameLengthsOverTheirDuration) {
    const struct {
        std::string stream;
        int32_t kbps;
    } cases[] = {
        {repeat(adtsFrame(4, 372), 100), 128},                    // 372 * 8 * 44100 / 1024
        {repeat(adtsFrame(4, 372, 0), 100), 128},                 // fullness plays no part
        {repeat(adtsFrame(3, 256), 100), 96},                     // 48 kHz
        {repeat(adtsFrame(4, 300) + adtsFrame(4, 400), 50), 121}, // a variable rate averages out
        {std::string("junk") + repeat(adtsFrame(4, 372) + "xx", 80), 128}, // bytes between frames skipped
        {repeat(adtsFrame(13, 372), 10), 0},                     // reserved rate index
        {std::string(5000, '\xFF'), 0},
    };
    for (const auto& c : cases)
        for (size_t block : {1u, 5u, 333u, 65536u}) EXPECT_EQ(rateOf(c.stream, block), c.kbps) << c.kbps << " " << block;
    // The window follows the stream: the newest frames decide.
    EXPECT_EQ(rateOf(repeat(adtsFrame(4, 744), 100) + repeat(adtsFrame(4, 372), AdtsBitrate::kWindow), 4096), 128);
}

TEST(AdtsFrames, FrameSearchNeedsAFollowingHeader) {
    const std::string two = adtsFrame(4, 100) + adtsFrame(4, 100);
    const auto* data = reinterpret_cast<const uint8_t*>(two.data());
    EXPECT_EQ(findAdtsFrame(data, two.size(), 0), 0u);
    EXPECT_EQ(findAdtsFrame(data, two.size(), 1), 100u);
    const std::string lying = "\xFF\xF1" + std::string(200, '\0');
    EXPECT_EQ(findAdtsFrame(reinterpret_cast<const uint8_t*>(lying.data()), lying.size(), 0), lying.size());
}

TEST(AdtsFrames, AacStationShowsASteadyRateThroughTheLameWriter) {
    // FFmpeg's encoder marks its fullness "variable" (0x7FF); the rate must still be the nominal
    // one, block after block, not a value jumping between 129 and 148 for 96 kbit/s.
    const std::string aac = media("tone96.aac", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -c:a aac -b:a 96k -f adts");
    ASSERT_FALSE(aac.empty());
    const std::string bytes = readFile(aac);
    LameWriter writer;
    writer.setAdtsInput(true);
    writer.setFormat(44100, 2);
    for (size_t p = 0; p < bytes.size(); p += 4096) {
        writer.writeStream(bytes.data() + p, std::min<size_t>(4096, bytes.size() - p));
        if (p < 32768) continue; // past the first second
        EXPECT_GE(writer.bitrate(), 88) << p;
        EXPECT_LE(writer.bitrate(), 104) << p;
    }
    writer.setFormat(44100, 2);
    EXPECT_EQ(writer.bitrate(), 0);
    // Streams that are not AAC are not scanned at all: Layer II frame headers look like ADTS ones.
    const std::string mp2 = media("tone.mp2", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a mp2 -b:a 192k -f mp2");
    LameWriter other;
    other.setFormat(44100, 2);
    feedStream(other, readFile(mp2));
    EXPECT_EQ(other.bitrate(), 0);
}
