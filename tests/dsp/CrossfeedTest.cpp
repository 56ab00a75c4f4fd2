// The crossfeed plug-in built from this tree, run by the host on known signals.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PluginTestSupport.h"
#include "fennet/EConfig.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "player/dsp/WinampDSP.h"
#include "player/dsp/WinampPluginLoader.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

uint64_t zeroClock() { return 0; }
constexpr int kRate = 44100;

// Interleaved stereo: a sine of `amplitude` on each channel (0 for silence).
std::vector<int16_t> tone(double hz, double left, double right, size_t frames) {
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
        pcm[2 * i] = static_cast<int16_t>(std::lrint(left * s));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lrint(right * s));
    }
    return pcm;
}

// RMS of one channel from frame `from` on, in dB relative to full scale.
double levelDb(const std::vector<int16_t>& pcm, int channel, size_t from) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < pcm.size() / 2; ++i, ++n) sum += std::pow(pcm[2 * i + channel] / 32768.0, 2);
    return 10 * std::log10(sum / static_cast<double>(n));
}

class CrossfeedTest : public ::testing::Test {
protected:
    CrossfeedTest()
        : folder(std::vector<plugintest::PluginFolder::File>{{"dsp_crossfeed.so", "dsp_crossfeed.so"}}), home("RAVLUNE_HOME", folder.program.c_str()),
          xdg("XDG_CONFIG_HOME", testsupport::freshFolder("xdg").c_str()), env("RAVLUNE_CROSSFEED", nullptr),
          dsp(config, meta, zeroClock) {
        meta.setSampleRate(kRate);
        meta.setChannels(2);
    }

    Player::DSPPlugin& load() {
        loader = std::make_unique<Player::WinampPluginLoader>(config, dsp, Player::PluginFolders{{folder.plugins}, {}});
        EXPECT_EQ(loader->plugins().size(), 1u);
        Player::DSPPlugin& plugin = *loader->plugins().at(0);
        EXPECT_EQ(plugin.description(), fennet::EString(u"Headphone crossfeed"));
        plugin.setEnabled(true);
        return plugin;
    }

    // Stereo blocks of 1024 frames.
    std::vector<int16_t> run(std::vector<int16_t> pcm) { return plugintest::runChain(dsp, std::move(pcm), 2048); }

    // The crossfed share of a left-only tone: right output against left output, in dB.
    double shareDb(double hz) {
        const auto out = run(tone(hz, 16000, 0, kRate));
        return levelDb(out, 1, 4096) - levelDb(out, 0, 4096);
    }

    plugintest::PluginFolder folder;
    testsupport::ScopedEnv home, xdg, env;
    fennet::EConfig config;
    MetaManager meta;
    DSPManager dsp;
    std::unique_ptr<Player::WinampPluginLoader> loader;
};

} // namespace

TEST_F(CrossfeedTest, LeftOnlyToneGainsAFilteredRightComponentAtTheDocumentedLevel) {
    load();
    // 6 dB below the direct signal at low frequencies (the 700 Hz low-pass costs 0.1 dB at 100 Hz).
    EXPECT_NEAR(shareDb(100), -6.1, 0.25);
    // The low-pass: far less of a treble tone crosses over.
    EXPECT_LT(shareDb(5000), -6.0 - 12.0);
    // The direct channel is scaled by 1 / (1 + g): -3.5 dB for g = -6 dB.
    const auto out = run(tone(100, 16000, 0, kRate));
    EXPECT_NEAR(levelDb(out, 0, 4096) - levelDb(tone(100, 16000, 0, kRate), 0, 4096), -3.52, 0.05);
}

TEST_F(CrossfeedTest, CentredLowToneKeepsItsLevel) {
    load();
    const auto in = tone(100, 12000, 12000, kRate);
    const auto out = run(in);
    for (int channel : {0, 1}) EXPECT_NEAR(levelDb(out, channel, 4096), levelDb(in, channel, 4096), 0.15) << channel;
}

TEST_F(CrossfeedTest, TheCrossfedShareIsDelayed) {
    const struct {
        const char* name;
        const char* settings;
        size_t delayFrames; // 300 us at 44.1 kHz is 13.2 frames
    } cases[] = {{"default", nullptr, 13}, {"no delay", "delay=0", 0}, {"one millisecond", "delay=1000", 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnv settings("RAVLUNE_CROSSFEED", c.settings);
        load();
        std::vector<int16_t> pcm(2 * 4096, 0);
        pcm[2 * 100] = 30000; // a left-only impulse at frame 100
        const auto out = run(pcm);
        for (size_t i = 0; i < 100 + c.delayFrames; ++i) ASSERT_EQ(out[2 * i + 1], 0) << "frame " << i;
        EXPECT_GT(out[2 * (100 + c.delayFrames) + 1], 0);
        loader.reset();
    }
}

TEST_F(CrossfeedTest, SettingsFromFilesAndEnvironmentAndConfigureReloads) {
    testsupport::writeFile(folder.plugins + "dsp_crossfeed.conf", "# beside the plug-in\nlevel = 9\ncutoff=700\nbogus\n");
    {
        testsupport::ScopedEnv settings("RAVLUNE_CROSSFEED", "level=12 delay=0");
        Player::DSPPlugin& plugin = load();
        EXPECT_NEAR(shareDb(100), -12.1, 0.25) << "the environment wins over the file";

        testsupport::writeFile(folder.plugins + "dsp_crossfeed.conf", "level = 3\n");
        ::unsetenv("RAVLUNE_CROSSFEED");
        ASSERT_TRUE(plugin.configure());
        auto& winamp = dynamic_cast<Player::WinampDSP&>(plugin);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !winamp.isRunning(); }));
        EXPECT_NEAR(shareDb(100), -3.1, 0.25) << "Configure read the file again";
        loader.reset();
    }
    testsupport::writeFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/ravlune/dsp_crossfeed.conf", "level=40\n");
    load();
    EXPECT_NEAR(shareDb(100), -30.1, 0.25) << "the user's file wins over the one beside the plug-in; 40 is cut to 30";
}

TEST_F(CrossfeedTest, OneChannelStreamPassesUnchanged) {
    load();
    meta.setChannels(1);
    const auto in = tone(440, 9000, -5000, 4096);
    EXPECT_EQ(run(in), in);
}
