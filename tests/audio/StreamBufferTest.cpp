// The hand-over of received bytes at a stop: what a cancelled buffer refuses stays with the tracker,
// and the rest of the current track comes out of both up to the next title change. When playback
// may start: the pre-buffer decoded, or past the floor made up by what has arrived undecoded.

#include <gtest/gtest.h>

#include <string>

#include "player/audio/RawTracker.h"
#include "player/audio/StreamBuffer.h"

using namespace Player;

namespace {

struct Taken : StreamBuffer::Consumer {
    std::string raw;
    int changes = 0;
    void onRaw(const uint8_t* data, size_t length) override { raw.append(reinterpret_cast<const char*>(data), length); }
    void onMeta(MetaChange) override { ++changes; }
};

const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(StreamBufferDrain, TheRestOfTheTrackComesOutUpToTheNextChange) {
    StreamBuffer buffer;
    buffer.configure(1 << 16, 1);
    const std::string pcm = "PPPPpppp";
    buffer.pushRaw(bytes("R1"), 2);
    buffer.pushPcm(bytes(pcm), pcm.size());
    buffer.pushRaw(bytes("R2"), 2);
    buffer.pushMeta({TagKind::ShoutcastMeta, {"StreamTitle='Next';"}});
    buffer.pushRaw(bytes("R3"), 2);
    Taken played;
    uint8_t out[4];
    ASSERT_EQ(buffer.read(out, sizeof out, played), 4); // half of the PCM has been played
    buffer.cancel();

    Taken rest;
    std::string restPcm;
    EXPECT_TRUE(buffer.drainCurrentTrack(rest, [&](const uint8_t* data, size_t length) {
        restPcm.append(reinterpret_cast<const char*>(data), length);
    })) << "a change was reached";
    EXPECT_EQ(played.raw + rest.raw, "R1R2");
    EXPECT_EQ(restPcm, "pppp");
    EXPECT_EQ(rest.changes, 0);
}

TEST(StreamBufferDrain, BytesACancelledBufferRefusedStayWithTheTracker) {
    StreamBuffer buffer;
    buffer.configure(1 << 16, 1);
    RawTracker tracker;
    tracker.append(bytes("abcdef"), 6);
    tracker.markChangeAt(4, {TagKind::ShoutcastMeta, {"StreamTitle='Next';"}});
    buffer.cancel();
    tracker.deliverAll(buffer); // as the stream's thread does when it ends after the cancel
    Taken none;
    EXPECT_FALSE(buffer.drainCurrentTrack(none, {}));
    std::string rest;
    tracker.takeCurrentTrack([&](const uint8_t* data, size_t length) { rest.append(reinterpret_cast<const char*>(data), length); });
    EXPECT_EQ(rest, "abcd") << "up to the change, which belongs to the next track";
}

// Pre-buffer 1000 PCM bytes. Every case pushes its raw bytes, then its PCM, then says how much
// has been received; the PCM-per-byte rate is what was pushed.
TEST(StreamBufferStart, UndecodedBytesThatHaveArrivedFillThePreBufferPastTheFloor) {
    struct Case {
        const char* what;
        size_t floor;
        size_t raw, pcm;
        int64_t received;
        bool plays;
    };
    const Case cases[] = {
        {"nothing waits to be decoded", 250, 100, 300, 100, false},
        {"what waits makes up the rest (300 + 234 * 3)", 250, 100, 300, 334, true},
        {"what waits falls one short (300 + 233 * 3)", 250, 100, 300, 333, false},
        {"below the floor however much waits", 250, 100, 200, 100000, false},
        {"no floor: only decoded PCM counts", SIZE_MAX, 100, 300, 100000, false},
        {"the pre-buffer decoded, nothing received besides", SIZE_MAX, 100, 1000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamBuffer buffer;
        buffer.configure(1 << 16, 1000, c.floor);
        const std::string raw(c.raw, 'r'), pcm(c.pcm, 'p');
        buffer.pushRaw(bytes(raw), raw.size());
        buffer.pushPcm(bytes(pcm), pcm.size());
        buffer.setReceived(c.received);
        EXPECT_EQ(buffer.waitUntilBuffered(0) == StreamBuffer::Wait::Filled, c.plays);
        Taken taken;
        uint8_t out[64];
        EXPECT_EQ(buffer.read(out, sizeof out, taken) > 0, c.plays) << "the reader follows the same rule";
    }
}

} // namespace
