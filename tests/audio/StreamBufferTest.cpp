// The hand-over of received bytes at a stop: what a cancelled buffer refuses stays with the tracker,
// and the rest of the current track comes out of both up to the next title change.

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

} // namespace
