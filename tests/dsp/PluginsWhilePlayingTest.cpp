// Plug-ins switched on and off while a stream plays through the real engine (FFmpeg from the
// in-process ICY server, the silent real-time output): the chain's walk and the list changes must
// not race (the thread-sanitizer build checks), and the audio keeps flowing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "PluginTestSupport.h"
#include "fennet/EConfig.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "player/dsp/WinampPluginLoader.h"
#include "support/IcyStream.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"
#include "support/audio/NullAudioOutput.h"

TEST(PluginsWhilePlaying, EnableAndDisableAThousandTimesWhileAStreamPlays) {
    plugintest::PluginFolder folder(std::vector<plugintest::PluginFolder::File>{
        {"dsp_crossfeed.so", "dsp_crossfeed.so"}, {"dsp_probe_a.so", "dsp_probe.so"}});
    testsupport::ScopedEnv home("RAVLUNE_HOME", folder.program.c_str());
    const std::string ladspa = testsupport::freshFolder("ladspa") + "/";
    if (std::filesystem::exists("/usr/lib/ladspa/amp_1181.so"))
        std::filesystem::create_symlink("/usr/lib/ladspa/amp_1181.so", ladspa + "amp_1181.so");

    fennet::EConfig config;
    MetaManager meta;
    DSPManager dsp(config, meta, [] { return uint64_t{0}; });
    auto loader = std::make_unique<Player::WinampPluginLoader>(config, dsp, Player::PluginFolders{{folder.plugins}, {ladspa}});
    ASSERT_GE(loader->plugins().size(), 2u);
    plugintest::Probe probe(folder.plugins + "dsp_probe.so");

    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start());
    testsupport::IcyStreamOptions icy;
    icy.audio = testsupport::readFile(testsupport::media("plugins.mp3", "-f lavfi -i sine=frequency=440:duration=4 -ac 2 -b:a 128k"));
    icy.repeat = true;
    testsupport::serveIcyStream(server, "/live", icy);

    Player::AudioAdapter adapter(std::make_unique<Player::NullAudioOutput>(),
                                 [] { return std::make_unique<Player::FfmpegStreamSource>(); }, meta, nullptr);
    adapter.addDSP(&dsp);
    ASSERT_TRUE(adapter.init());
    ASSERT_EQ(adapter.play(fennet::EString::fromUtf8(server.url("/live"))), Player::PlayResult::Ok);
    loader->plugins()[1]->setEnabled(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe.count("modify") > 0; })) << "the probe hears the stream";

    const int before = probe.count("modify");
    for (int i = 0; i < 1000; ++i) {
        for (const auto& plugin : loader->plugins()) plugin->setEnabled(i % 2 == 0);
        // Spread the changes over a few seconds of playback, so that many fall between blocks
        // and many meet a walk.
        std::this_thread::sleep_for(std::chrono::microseconds(2000));
    }
    for (const auto& plugin : loader->plugins()) plugin->setEnabled(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe.count("modify") > before + 10; }))
        << "blocks keep coming through the plug-ins";
    EXPECT_EQ(probe.count("init"), 1);
    EXPECT_EQ(probe.count("channels"), 2);
    EXPECT_EQ(probe.count("rate"), 44100);
    EXPECT_EQ(adapter.state(), Player::Playing);

    loader.reset(); // while the stream still plays
    adapter.stop();
    adapter.shutdown();
    EXPECT_EQ(probe.count("quit"), 1);
}
