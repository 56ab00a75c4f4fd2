#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "fennet/EConfig.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"

namespace {

std::atomic<uint64_t> fakeNow{100000};
uint64_t fakeClock() { return fakeNow.load(); }

// A stage that records what it was given and answers with a chosen length.
class Stage : public Player::StreamDSP {
public:
    explicit Stage(int16_t mark = 0, size_t answer = SIZE_MAX) : mark_(mark), answer_(answer) {}
    size_t process(void* data, size_t length, size_t capacity) override {
        lengths.push_back(length);
        capacities.push_back(capacity);
        if (mark_ != 0 && length >= 2) {
            int16_t first;
            std::memcpy(&first, data, 2);
            first = static_cast<int16_t>(first + mark_);
            std::memcpy(data, &first, 2);
        }
        return answer_ == SIZE_MAX ? length : answer_;
    }
    std::vector<size_t> lengths, capacities;

private:
    int16_t mark_;
    size_t answer_;
};

class DSPTest : public ::testing::Test {
protected:
    DSPTest() : dsp(config, meta, fakeClock) {}

    // Runs the chain over the samples; `offset` shifts the block off 2-byte alignment.
    std::vector<int16_t> run(const std::vector<int16_t>& in, size_t offset = 0) {
        std::vector<unsigned char> bytes(in.size() * 2 + offset);
        std::memcpy(bytes.data() + offset, in.data(), in.size() * 2);
        const size_t length = dsp.process(bytes.data() + offset, in.size() * 2, in.size() * 2);
        std::vector<int16_t> out(length / 2);
        std::memcpy(out.data(), bytes.data() + offset, out.size() * 2);
        return out;
    }

    fennet::EConfig config;
    MetaManager meta;
    DSPManager dsp;
};

int16_t shaped(double gain, int16_t sample) {
    return static_cast<int16_t>(std::trunc(std::sin(gain * sample / 32768.0 * DSPManager::kShapingLimit) * 32768.0));
}

} // namespace

TEST_F(DSPTest, SwapAndSeparationCases) {
    const struct {
        const char* name;
        bool swap;
        double separation;
        uint32_t channels;
        std::vector<int16_t> in, out;
    } cases[] = {
        {"all off", false, 1.0, 2, {100, -200, 32767, -32768}, {100, -200, 32767, -32768}},
        {"swap", true, 1.0, 2, {100, -200, 1, 2}, {-200, 100, 2, 1}},
        {"half", false, 0.5, 2, {1000, 0}, {500, 250}},
        {"mono mix, left", false, 0.0, 2, {1000, 0}, {0, 0}},
        {"mono mix, right", false, 0.0, 2, {0, 1000}, {1000, 1000}},
        {"truncates toward zero", false, 0.5, 2, {-3, 0}, {-1, 0}},
        {"three quarters", false, 0.75, 2, {1001, -3}, {750, 185}},
        {"full scale stays in range", false, 0.25, 2, {32767, -32768}, {-16384, -20480}},
        {"swap before mix", true, 0.0, 2, {1000, 0}, {1000, 1000}},
        {"lone last sample untouched", true, 0.0, 2, {1, 2, 3}, {1, 1, 3}},
        {"one channel is not paired", true, 0.0, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"unknown channel count pairs", true, 1.0, 0, {1, 2}, {2, 1}},
    };
    for (const auto& c : cases) {
        dsp.setSwapChannels(c.swap);
        dsp.setSeparation(c.separation);
        meta.setChannels(c.channels);
        EXPECT_EQ(run(c.in), c.out) << c.name;
        EXPECT_EQ(run(c.in, 1), c.out) << c.name << ", unaligned block";
    }
}

TEST_F(DSPTest, SeparationIsClampedToTheMixRange) {
    dsp.setSeparation(1.5);
    EXPECT_EQ(dsp.separation(), 1.0);
    dsp.setSeparation(-0.5);
    EXPECT_EQ(dsp.separation(), 0.0);
    dsp.setSeparation(std::nan(""));
    EXPECT_EQ(dsp.separation(), 0.0);
}

TEST_F(DSPTest, CompressorShapesFullScaleSamples) {
    dsp.setCompressor(true);
    EXPECT_EQ(run({-32768}), std::vector<int16_t>{-31164}) << "clipped at the shaping limit";
    dsp.setCompressor(true);
    EXPECT_EQ(run({32767}), std::vector<int16_t>{31164}) << "gain 1.00002 stays just below the limit";
    dsp.setCompressor(true);
    EXPECT_EQ(run({0, 16384}), (std::vector<int16_t>{0, shaped(1.00004, 16384)}));
    dsp.setCompressor(false);
    EXPECT_EQ(run({16384}), std::vector<int16_t>{16384});
}

// The gain climbs while the signal is quiet, drops at the 11th clipped sample (counted across
// blocks), holds for 50 ms after a drop and then climbs again.
TEST_F(DSPTest, CompressorGainRecoversOverBlocks) {
    constexpr int16_t quiet = 8192;
    constexpr int16_t loud = 32767;
    dsp.setCompressor(true);

    std::vector<int16_t> firsts;
    for (int block = 0; block < 10; ++block) {
        fakeNow += 100;
        const auto out = run(std::vector<int16_t>(5000, quiet));
        firsts.push_back(out.front());
        EXPECT_LT(out.front(), out.back()) << "the gain grows within a block in release";
    }
    for (size_t i = 1; i < firsts.size(); ++i) EXPECT_LT(firsts[i - 1], firsts[i]);
    const auto atGain2 = shaped(2.0, quiet);
    EXPECT_NEAR(run(std::vector<int16_t>(1, quiet)).front(), atGain2, 2) << "50,000 steps add 1.0";

    fakeNow += 100;
    std::vector<int16_t> tenLoud(10, loud);
    tenLoud.push_back(quiet);
    EXPECT_NEAR(run(tenLoud).back(), atGain2, 10) << "ten clipped samples are tolerated";

    fakeNow += 100;
    const auto reduced = run({loud, quiet});
    EXPECT_EQ(reduced.front(), 31164);
    EXPECT_NEAR(reduced.back(), shaped(1.0, quiet), 2) << "the 11th clipped sample sets the gain to its inverse";

    fakeNow += 50;
    const auto held = run(std::vector<int16_t>(1000, quiet));
    EXPECT_EQ(held.front(), held.back()) << "no recovery within 50 ms of a reduction";

    fakeNow += 1;
    const auto released = run(std::vector<int16_t>(1000, quiet));
    EXPECT_LT(released.front(), released.back());

    config.setBool(u"Sound/Compressor", true);
    dsp.readConfig(config);
    fakeNow += 100;
    EXPECT_GT(run({quiet}).front(), held.front()) << "reading the settings keeps the learned gain";
}

TEST_F(DSPTest, StagesGetTheEvenLengthInOrderAndCannotOverrunTheBuffer) {
    Stage first(1), second(10, 6), third(100, 1000);
    dsp.addStage(&first);
    dsp.addStage(nullptr);
    dsp.addStage(&second);
    dsp.addStage(&third);

    std::vector<unsigned char> bytes(16, 0);
    EXPECT_EQ(dsp.process(bytes.data(), 9, 16), 16u) << "a stage's length is limited to the capacity";
    EXPECT_EQ(first.lengths, std::vector<size_t>{8}) << "the odd last byte is not passed on";
    EXPECT_EQ(second.lengths, std::vector<size_t>{8});
    EXPECT_EQ(third.lengths, std::vector<size_t>{6}) << "each stage gets the length the one before returned";
    EXPECT_EQ(third.capacities, std::vector<size_t>{16});
    int16_t s;
    std::memcpy(&s, bytes.data(), 2);
    EXPECT_EQ(s, 111);

    dsp.removeStage(&third);
    dsp.addStage(&first);
    EXPECT_EQ(dsp.process(bytes.data(), 8, 16), 6u);
    EXPECT_EQ(first.lengths, (std::vector<size_t>{8, 8, 6})) << "added twice, called twice";
    dsp.removeStage(&first);
    dsp.removeStage(&second);
    EXPECT_EQ(dsp.process(bytes.data(), 7, 16), 6u);
    EXPECT_EQ(first.lengths.size(), 3u);
}

TEST(DSPSettings, MappingTablesRoundTrip) {
    MetaManager meta;
    fennet::EConfig config;
    {
        DSPManager defaults(config, meta, fakeClock);
        EXPECT_FALSE(defaults.compressor());
        EXPECT_FALSE(defaults.swapChannels());
        EXPECT_EQ(defaults.separation(), 1.0);
    }
    EXPECT_TRUE(config.hasKey(u"Sound/StereoSeparation")) << "written at destruction";
    EXPECT_FALSE(config.getBool(u"Sound/Compressor"));

    config.setBool(u"Sound/Compressor", true);
    config.setBool(u"Sound/SwapChannels", true);
    config.setInt(u"Sound/StereoSeparation", 3);
    DSPManager dsp(config, meta, fakeClock);
    EXPECT_TRUE(dsp.compressor()) << "read at construction";
    EXPECT_TRUE(dsp.swapChannels());
    EXPECT_EQ(dsp.separation(), 0.25);

    const std::pair<int32_t, double> reads[] = {{0, 1.0}, {1, 0.75}, {2, 0.5}, {3, 0.25}, {4, 0.0}, {7, 0.0}, {-1, 0.0}};
    for (const auto& [code, expected] : reads) {
        config.setInt(u"Sound/StereoSeparation", code);
        dsp.readConfig(config);
        EXPECT_EQ(dsp.separation(), expected) << "code " << code << " (out of range keeps the previous value)";
    }

    const std::pair<double, int32_t> writes[] = {{1.0, 0}, {0.9, 1}, {0.75, 1}, {0.6, 2}, {0.5, 2},
                                                 {0.3, 3}, {0.25, 3}, {0.1, 4}, {0.0, 4}};
    for (const auto& [value, code] : writes) {
        dsp.setSeparation(value);
        dsp.writeConfig(config);
        EXPECT_EQ(config.getInt(u"Sound/StereoSeparation"), code) << value;
    }
    dsp.setCompressor(false);
    dsp.setSwapChannels(false);
    dsp.writeConfig(config);
    EXPECT_FALSE(config.getBool(u"Sound/Compressor"));
    EXPECT_FALSE(config.getBool(u"Sound/SwapChannels"));

    config.setBool(u"Sound/SwapChannels", true);
    config.writeConfigurables();
    EXPECT_FALSE(config.getBool(u"Sound/SwapChannels")) << "registered with the store";
}

// The front end changes stages and flags while the playback thread runs the chain; removeStage
// returning means the stage may be destroyed.
TEST(DSPThreads, StageChangesWhilePlaybackProcesses) {
    MetaManager meta;
    fennet::EConfig config;
    DSPManager dsp(config, meta, fakeClock);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

    std::thread playback([&] {
        std::vector<unsigned char> block(4096, 1);
        while (!stop.load()) {
            dsp.process(block.data(), block.size(), block.size());
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        auto stage = std::make_unique<Stage>(1);
        dsp.addStage(stage.get());
        dsp.setSwapChannels(i % 2 == 0);
        dsp.setSeparation((i % 5) * 0.25);
        if (i % 7 == 0) dsp.setCompressor(i % 14 == 0);
        std::this_thread::yield();
        dsp.removeStage(stage.get());
    }
    // Let the playback thread run at least a few blocks before stopping, however loaded the machine.
    while (blocks.load() < 10) std::this_thread::yield();
    stop = true;
    playback.join();
    EXPECT_GE(blocks.load(), 10);
}
