// The plug-in host with real libraries built for the tests: the scan, the setting, the life cycle
// of each plug-in and the format it is given.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "PluginTestSupport.h"
#include "fennet/EConfig.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "player/dsp/WinampDSP.h"
#include "player/dsp/WinampPluginLoader.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

using Player::PluginFolders;
using Player::WinampPluginLoader;
using plugintest::PluginFolder;
using plugintest::Probe;

namespace {

uint64_t zeroClock() { return 0; }

class PluginHostTest : public ::testing::Test {
protected:
    PluginHostTest()
        : folder({{"dsp_probe_a.so", "dsp_a.so"},
                  {"dsp_probe_b.so", "dsp_b.so"},
                  {"dsp_noexport.so", "dsp_noexport.so"},
                  {"dsp_nomodule.so", "dsp_nomodule.so"},
                  {"", "dsp_text.so"},
                  {"dsp_probe_a.so", "other_a.so"}}),
          home("RAVLUNE_HOME", folder.program.c_str()), dsp(config, meta, zeroClock) {}

    std::unique_ptr<WinampPluginLoader> makeLoader() {
        return std::make_unique<WinampPluginLoader>(config, dsp, PluginFolders{{folder.plugins}, {}});
    }
    fennet::EString pathOf(const char* name) const { return fennet::EString::fromNarrow(folder.plugins + name); }

    // One block of `frames` frames through the chain; bytes after the block are a guard that no
    // plug-in may touch.
    size_t runBlock(size_t bytes, std::vector<int16_t>* out = nullptr) {
        std::vector<int16_t> block(bytes / 2 + 64, 1000);
        const size_t length = dsp.process(block.data(), bytes, bytes);
        for (size_t i = bytes / 2; i < block.size(); ++i) EXPECT_EQ(block[i], 1000) << "guard sample " << i;
        if (out) *out = block;
        return length;
    }

    PluginFolder folder;
    testsupport::ScopedEnv home;
    fennet::EConfig config;
    MetaManager meta;
    DSPManager dsp;
};

} // namespace

TEST_F(PluginHostTest, ScanListsPluginsAndEnablesOnlyTheNamedOne) {
    config.setString(u"Plugins/WinampDSP", pathOf("dsp_b.so"));
    auto loader = makeLoader();
    ASSERT_EQ(loader->plugins().size(), 2u) << "skipped: no export, no module, not a library, wrong name";
    EXPECT_EQ(loader->plugins()[0]->description(), fennet::EString(u"Probe A"));
    EXPECT_EQ(loader->plugins()[1]->description(), fennet::EString(u"Probe B"));
    EXPECT_EQ(loader->plugins()[0]->id(), pathOf("dsp_a.so"));
    EXPECT_FALSE(loader->plugins()[0]->enabled());
    EXPECT_TRUE(loader->plugins()[1]->enabled());

    Probe a(folder.plugins + "dsp_a.so"), b(folder.plugins + "dsp_b.so");
    EXPECT_EQ(a.count("init"), 0);
    EXPECT_EQ(b.count("init"), 1);

    loader->writeConfig(config);
    EXPECT_EQ(config.getString(u"Plugins/WinampDSP"), pathOf("dsp_b.so"));

    loader.reset();
    EXPECT_EQ(a.count("quit"), 1) << "Quit also for a plug-in never initialised";
    EXPECT_EQ(b.count("quit"), 1);
    EXPECT_EQ(config.getString(u"Plugins/WinampDSP"), pathOf("dsp_b.so")) << "written at destruction";
}

TEST_F(PluginHostTest, SettingTokensResolveAgainstTheProgramFolder) {
    const struct {
        const char* name;
        fennet::EString setting;
        std::vector<bool> enabled;
        fennet::EString written;
    } cases[] = {
        {"none", u"", {false, false}, u""},
        {"relative with a backslash", u"plugins\\dsp_a.so", {true, false}, pathOf("dsp_a.so")},
        {"both, in reverse, written in list order", pathOf("dsp_b.so") + u"," + pathOf("dsp_a.so"), {true, true},
         pathOf("dsp_a.so") + u"," + pathOf("dsp_b.so")},
        {"unknown and empty tokens dropped", u",/nowhere/dsp_x.so,,plugins/dsp_b.so", {false, true}, pathOf("dsp_b.so")},
        {"case matters", u"plugins/DSP_A.so", {false, false}, u""},
        {"a LADSPA-style id names no native plug-in", pathOf("dsp_a.so") + u"#amp", {false, false}, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.setString(u"Plugins/WinampDSP", c.setting);
        auto loader = makeLoader();
        ASSERT_EQ(loader->plugins().size(), 2u);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(loader->plugins()[i]->enabled(), c.enabled[i]) << i;
        loader->writeConfig(config);
        EXPECT_EQ(config.getString(u"Plugins/WinampDSP"), c.written);
    }
}

TEST_F(PluginHostTest, EnableDisableAndInitOnce) {
    auto loader = makeLoader();
    Player::DSPPlugin& plugin = *loader->plugins()[0];
    Probe a(folder.plugins + "dsp_a.so");

    plugin.setEnabled(true);
    plugin.setEnabled(true);
    runBlock(4096);
    EXPECT_EQ(a.count("modify"), 1) << "enabled twice, in the chain once";
    EXPECT_EQ(a.count("init"), 1);

    plugin.setEnabled(false);
    runBlock(4096);
    EXPECT_EQ(a.count("modify"), 1) << "a disabled plug-in is out of the chain";

    plugin.setEnabled(true);
    runBlock(4096);
    EXPECT_EQ(a.count("modify"), 2);
    EXPECT_EQ(a.count("init"), 1) << "enabling again initialises no second time";

    // Reading the setting never disables.
    config.setString(u"Plugins/WinampDSP", u"");
    loader->readConfig(config);
    EXPECT_TRUE(plugin.enabled());
}

TEST_F(PluginHostTest, ModifySamplesGetsTheStreamsFormat) {
    const struct {
        const char* name;
        uint32_t rate, channels; // 0: not known yet
        size_t bytes;
        int answer; // -1: all frames, other negatives are returned as they are
        int frames, rateSeen, channelsSeen;
        size_t length;
    } cases[] = {
        {"stereo 44.1 kHz", 44100, 2, 4096, 1024, 1024, 44100, 2, 4096},
        {"mono 22.05 kHz", 22050, 1, 4096, -1, 2048, 22050, 1, 4096},
        {"48 kHz stereo, fewer frames back", 48000, 2, 4096, 512, 1024, 48000, 2, 2048},
        {"more frames back than given", 44100, 2, 4096, 5000, 1024, 44100, 2, 4096},
        {"negative answer plays nothing", 44100, 2, 4096, -7, 1024, 44100, 2, 0},
        {"six channels, a partial frame left out", 48000, 6, 4096, -1, 341, 48000, 6, 4092},
        {"format not known yet", 0, 0, 4096, -1, 1024, 44100, 2, 4096},
    };
    auto loader = makeLoader();
    loader->plugins()[0]->setEnabled(true);
    Probe a(folder.plugins + "dsp_a.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        meta.setSampleRate(c.rate);
        meta.setChannels(c.channels);
        a.setAnswer(c.answer);
        std::vector<int16_t> block;
        EXPECT_EQ(runBlock(c.bytes, &block), c.length);
        EXPECT_EQ(a.count("frames"), c.frames);
        EXPECT_EQ(a.count("bps"), 16);
        EXPECT_EQ(a.count("rate"), c.rateSeen);
        EXPECT_EQ(a.count("channels"), c.channelsSeen);
        const size_t touched = static_cast<size_t>(c.frames) * c.channelsSeen;
        EXPECT_EQ(block[touched - 1], -1000) << "the whole block reached the plug-in";
        if (touched < c.bytes / 2) {
            EXPECT_EQ(block[touched], 1000) << "a partial frame is not passed";
        }
    }
}

TEST_F(PluginHostTest, ConfigureOpensOneConfigurationAtATime) {
    auto loader = makeLoader();
    Player::DSPPlugin& plugin = *loader->plugins()[1];
    Probe b(folder.plugins + "dsp_b.so");
    b.holdConfig(true);
    EXPECT_TRUE(plugin.configure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return b.count("config running") == 1; }));
    EXPECT_EQ(b.count("init"), 1) << "Configure initialises first";
    EXPECT_FALSE(plugin.configure()) << "a second one while the first runs";
    b.holdConfig(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return b.count("config running") == 0; }));
    auto& winamp = dynamic_cast<Player::WinampDSP&>(plugin);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !winamp.isRunning(); }));
    EXPECT_TRUE(plugin.configure()) << "once it has ended, another may open";
    ASSERT_TRUE(testsupport::waitUntil([&] { return b.count("config") == 2; }));
    EXPECT_EQ(b.count("configs at once"), 1);
    EXPECT_EQ(b.count("init"), 1);
}

TEST_F(PluginHostTest, QuitWaitsForARunningConfiguration) {
    auto loader = makeLoader();
    Probe b(folder.plugins + "dsp_b.so");
    b.holdConfig(true);
    ASSERT_TRUE(loader->plugins()[1]->configure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return b.count("config running") == 1; }));
    std::thread release([&] {
        testsupport::waitUntil([&] { return b.count("quit") == 1; });
        b.holdConfig(false);
    });
    loader.reset(); // Quit first (it may end the configuration), then the wait, then the unload
    release.join();
    EXPECT_EQ(b.count("config running"), 0);
}

TEST_F(PluginHostTest, OneLibraryReachedTwiceIsListedOnce) {
    auto loader = std::make_unique<WinampPluginLoader>(config, dsp, PluginFolders{{folder.plugins, folder.program + "plugins"}, {}});
    EXPECT_EQ(loader->plugins().size(), 2u);
}

TEST_F(PluginHostTest, UnloadWhilePlayingWaitsForTheWalk) {
    auto loader = makeLoader();
    for (const auto& plugin : loader->plugins()) plugin->setEnabled(true);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread playback([&] {
        std::vector<int16_t> block(2048);
        while (!stop.load()) {
            dsp.process(block.data(), block.size() * 2, block.size() * 2);
            blocks.fetch_add(1);
        }
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocks.load() > 100; }));
    loader.reset(); // the libraries are unloaded while blocks keep coming
    const int after = blocks.load();
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocks.load() > after + 100; }));
    stop.store(true);
    playback.join();
}
