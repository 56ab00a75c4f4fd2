// LADSPA effects from Debian's packages (swh-plugins, ladspa-sdk) as entries of the plug-in list,
// checked numerically through the chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "PluginTestSupport.h"
#include "fennet/EConfig.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "player/dsp/LadspaDSP.h"
#include "player/dsp/WinampPluginLoader.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

using Player::DSPPlugin;
using Player::LadspaDSP;
using Player::PluginFolders;

namespace {

const std::string kSystemFolder = "/usr/lib/ladspa";
uint64_t zeroClock() { return 0; }

class LadspaTest : public ::testing::Test {
protected:
    LadspaTest() : ladspa(testsupport::freshFolder("ladspa") + "/"), dsp(config, meta, zeroClock) {
        // The libraries the tests know, by links, so a test lists only what it checks.
        for (const char* name : {"amp_1181.so", "amp.so", "delay.so", "gate_1410.so", "noise.so", "sine.so"})
            std::filesystem::create_symlink(kSystemFolder + "/" + name, ladspa + name);
        meta.setSampleRate(44100);
        meta.setChannels(2);
    }

    void SetUp() override {
        if (!std::filesystem::exists(kSystemFolder + "/amp_1181.so") || !std::filesystem::exists(kSystemFolder + "/amp.so"))
            GTEST_SKIP() << "swh-plugins and ladspa-sdk are not installed (scripts/install-deps installs them)";
    }

    std::unique_ptr<Player::WinampPluginLoader> makeLoader(std::vector<std::string> native = {}) {
        return std::make_unique<Player::WinampPluginLoader>(config, dsp, PluginFolders{std::move(native), {ladspa}});
    }

    static LadspaDSP* find(const Player::WinampPluginLoader& loader, const std::string& label) {
        for (const auto& p : loader.plugins())
            if (auto* effect = dynamic_cast<LadspaDSP*>(p.get()); effect && effect->label() == label) return effect;
        return nullptr;
    }

    std::vector<int16_t> run(std::vector<int16_t> pcm) { return plugintest::runChain(dsp, std::move(pcm), 4096); }

    std::string ladspa;
    fennet::EConfig config;
    MetaManager meta;
    DSPManager dsp;
};

} // namespace

TEST_F(LadspaTest, EffectsThatFitAreListedAfterTheNativeOnes) {
    plugintest::PluginFolder native(std::vector<plugintest::PluginFolder::File>{{"dsp_crossfeed.so", "dsp_crossfeed.so"}});
    auto loader = makeLoader({native.plugins});
    std::vector<std::string> ids;
    for (const auto& p : loader->plugins()) ids.push_back(p->id().toUtf8());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], native.plugins + "dsp_crossfeed.so");
    // In file-name order, then descriptor order. Left out: noise (no audio input), sine_faaa (two
    // inputs, one output), sine_fccc (none); the sine oscillators with one audio input (their
    // frequency or amplitude) and one output do fit.
    EXPECT_EQ(std::vector<std::string>(ids.begin() + 1, ids.end()),
              (std::vector<std::string>{ladspa + "amp.so#amp_mono", ladspa + "amp.so#amp_stereo",
                                        ladspa + "amp_1181.so#amp", ladspa + "delay.so#delay_5s",
                                        ladspa + "gate_1410.so#gate", ladspa + "sine.so#sine_faac",
                                        ladspa + "sine.so#sine_fcaa"}));
    EXPECT_EQ(find(*loader, "amp")->description(), fennet::EString(u"Simple amplifier"));
}

TEST_F(LadspaTest, EverySystemLibraryLoadsAndEveryEntryFits) {
    auto loader = std::make_unique<Player::WinampPluginLoader>(config, dsp, PluginFolders{{}, {kSystemFolder}});
    size_t effects = 0;
    std::vector<int16_t> block(2 * 1024);
    for (const auto& p : loader->plugins()) {
        auto* effect = dynamic_cast<LadspaDSP*>(p.get());
        ASSERT_NE(effect, nullptr);
        ++effects;
        // Its cleanup frees a pointer it never allocated, in any host (AddressSanitizer shows it
        // with a bare C one too); listed, but not run here.
        if (effect->label() == "hermesFilter") continue;
        // Each one runs at its defaults on a stereo block and comes back the same length.
        p->setEnabled(true);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
        EXPECT_EQ(dsp.process(block.data(), block.size() * 2, block.size() * 2), block.size() * 2) << p->id();
        p->setEnabled(false);
    }
    EXPECT_GT(effects, 50u) << "swh-plugins has about a hundred";
}

TEST_F(LadspaTest, AmplifiersChangeTheLevelByTheirGain) {
    const struct {
        const char* name;
        const char* label;
        const char* gain; // Port0 setting; nullptr: the default
        uint32_t channels, rate;
        double factor;
    } cases[] = {
        {"swh amp at its default 0 dB", "amp", nullptr, 2, 44100, 1.0},
        {"swh amp at -6.02 dB, once per channel", "amp", "-6.0206", 2, 44100, 0.5},
        {"swh amp on a mono 22.05 kHz stream", "amp", "-12.0412", 1, 22050, 0.25},
        {"stereo amplifier, linear gain", "amp_stereo", "0.25", 2, 48000, 0.25},
        {"stereo amplifier on one channel: both inputs fed, outputs mixed", "amp_stereo", "0.5", 1, 44100, 0.5},
        {"gain above the upper bound is cut to +70 dB, the signal to full scale", "amp", "200", 2, 44100, 3162.28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fennet::EConfig fresh;
        config.assign(fresh);
        if (c.gain) config.setString(fennet::EString::fromUtf8(std::string("Plugins/LADSPA/") + c.label + "/Port0"),
                                     fennet::EString::fromUtf8(c.gain));
        meta.setChannels(c.channels);
        meta.setSampleRate(c.rate);
        auto loader = makeLoader();
        find(*loader, c.label)->setEnabled(true);
        std::vector<int16_t> in(c.channels * 8192);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<int16_t>(std::lrint(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i / c.channels) / c.rate)));
        const auto out = run(in);
        for (size_t i = 0; i < in.size(); ++i) {
            const double expected = std::clamp(in[i] * c.factor, -32768.0, 32767.0);
            ASSERT_NEAR(out[i], expected, 1.0) << "sample " << i;
        }
    }
}

TEST_F(LadspaTest, DelayLineDelaysByItsSetting) {
    config.setString(u"Plugins/LADSPA/delay_5s/Port0", u"0.01"); // 441 frames at 44.1 kHz
    config.setString(u"Plugins/LADSPA/delay_5s/Port1", u"1");    // all wet
    auto loader = makeLoader();
    find(*loader, "delay_5s")->setEnabled(true);
    std::vector<int16_t> pcm(2 * 4096, 0);
    pcm[2 * 100] = 20000;     // left
    pcm[2 * 200 + 1] = -9000; // right
    const auto out = run(pcm);
    for (size_t i = 0; i < out.size(); ++i) {
        const int16_t expected = i == 2 * 541 ? 20000 : i == 2 * 641 + 1 ? -9000 : 0;
        ASSERT_NEAR(out[i], expected, 1) << "sample " << i;
    }

    // Switched off while an impulse is still in the line, then on again: it starts empty.
    std::vector<int16_t> first(2 * 200, 0);
    first[2 * 100] = 20000;
    EXPECT_EQ(run(first), std::vector<int16_t>(first.size(), 0));
    find(*loader, "delay_5s")->setEnabled(false);
    find(*loader, "delay_5s")->setEnabled(true);
    EXPECT_EQ(run(std::vector<int16_t>(2 * 4096, 0)), std::vector<int16_t>(2 * 4096, 0));
}

TEST_F(LadspaTest, ControlsTellBoundsHintsAndDefaults) {
    auto loader = makeLoader();
    const auto gate44 = find(*loader, "gate")->controls(44100);
    const auto gate48 = find(*loader, "gate")->controls(48000);
    const auto ampMono = find(*loader, "amp_mono")->controls(44100);
    const auto amp = find(*loader, "amp")->controls(44100);
    ASSERT_EQ(gate44.size(), 8u);
    ASSERT_EQ(ampMono.size(), 1u);
    const struct {
        const char* name;
        Player::LadspaControl c;
        fennet::EString portName;
        float lower, upper, defaultValue;
        bool boundedAbove, logarithmic, integer;
    } cases[] = {
        {"rate-scaled bounds, minimum default", gate44[0], u"LF key filter (Hz)", 30.87f, 4410, 30.87f, true, false, false},
        {"the same at 48 kHz", gate48[0], u"LF key filter (Hz)", 33.6f, 4800, 33.6f, true, false, false},
        {"maximum default", gate44[1], u"HF key filter (Hz)", 220.5f, 21609, 21609, true, false, false},
        {"low default, a quarter up", gate44[3], u"Attack (ms)", 0.01f, 1000, 250.0075f, true, false, false},
        {"high default, three quarters up", gate44[4], u"Hold (ms)", 2, 2000, 1500.5f, true, false, false},
        {"integer", gate44[7], u"Output select (-1 = key listen, 0 = gate, 1 = bypass)", -1, 1, 0, true, false, true},
        {"logarithmic, open above, default 1", ampMono[0], u"Gain", 0, 0, 1, false, true, false},
        {"middle default", amp[0], u"Amps gain (dB)", -70, 70, 0, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.c.name, c.portName);
        EXPECT_TRUE(c.c.boundedBelow);
        EXPECT_EQ(c.c.boundedAbove, c.boundedAbove);
        EXPECT_NEAR(c.c.lower, c.lower, 0.01);
        if (c.boundedAbove) {
            EXPECT_NEAR(c.c.upper, c.upper, 0.01);
        }
        EXPECT_NEAR(c.c.defaultValue, c.defaultValue, 0.01);
        EXPECT_NEAR(c.c.value, c.defaultValue, 0.01) << "nothing set: the default is in force";
        EXPECT_EQ(c.c.logarithmic, c.logarithmic);
        EXPECT_EQ(c.c.integer, c.integer);
        EXPECT_FALSE(c.c.toggled);
    }
    // Set values are kept within the bounds, integers rounded.
    LadspaDSP& gate = *find(*loader, "gate");
    EXPECT_TRUE(gate.setControl(gate44[7].port, 0.7f));
    EXPECT_EQ(gate.controls(44100)[7].value, 1.0f);
    EXPECT_TRUE(gate.setControl(gate44[2].port, -500));
    EXPECT_EQ(gate.controls(44100)[2].value, -70.0f);
    EXPECT_FALSE(gate.setControl(gate44[2].port, NAN));
    EXPECT_FALSE(gate.setControl(8, 1.0f)) << "an audio port";
    EXPECT_FALSE(gate.setControl(99, 1.0f));
}

TEST_F(LadspaTest, TogglesIntegersAndOutputControls) {
    std::filesystem::create_symlink(std::string(RAVLUNE_TEST_PLUGIN_DIR) + "/ravlune_test_ladspa.so", ladspa + "fixture.so");
    auto loader = makeLoader();
    LadspaDSP& fixture = *find(*loader, "ravlune_fixture");
    EXPECT_EQ(fixture.description(), fennet::EString(u"Ravlune test effect"));
    const auto controls = fixture.controls(44100);
    ASSERT_EQ(controls.size(), 4u) << "the output control port is no setting";
    EXPECT_TRUE(controls[0].toggled);
    EXPECT_TRUE(controls[0].boundedBelow && controls[0].boundedAbove);
    EXPECT_EQ(controls[0].upper, 1.0f);
    EXPECT_EQ(controls[0].defaultValue, 0.0f);
    EXPECT_EQ(controls[2].defaultValue, 5.0f) << "integer, middle of 1 to 9";
    EXPECT_NEAR(controls[3].defaultValue, 441.0f, 0.01) << "logarithmic middle of 0.001 to 0.1 of the rate";

    fixture.setEnabled(true);
    fixture.setControl(1, 0.5f);
    fixture.setControl(0, 0.7f); // a toggle is on or off
    EXPECT_EQ(fixture.controls(44100)[0].value, 1.0f);
    const std::vector<int16_t> in(2 * 1024, 1000);
    EXPECT_EQ(run(in), in) << "bypassed";
    fixture.setControl(0, 0.0f);
    const auto out = run(in);
    EXPECT_EQ(out.front(), 500) << "a toggle switches at once, at the block's start";
    EXPECT_EQ(out.back(), 500);
}

TEST_F(LadspaTest, SettingsKeepEnabledEffectsAndControlValues) {
    const fennet::EString id = fennet::EString::fromUtf8(ladspa + "amp_1181.so#amp");
    {
        auto loader = makeLoader();
        LadspaDSP& amp = *find(*loader, "amp");
        amp.setEnabled(true);
        amp.setControl(0, -6.5f);
    }
    EXPECT_EQ(config.getString(u"Plugins/WinampDSP"), id);
    EXPECT_EQ(config.getString(u"Plugins/LADSPA/amp/Port0"), fennet::EString(u"-6.5"));
    EXPECT_FALSE(config.hasKey(u"Plugins/LADSPA/amp_mono/Port0")) << "nothing set, nothing written";
    {
        auto loader = makeLoader();
        LadspaDSP& amp = *find(*loader, "amp");
        EXPECT_TRUE(amp.enabled());
        EXPECT_EQ(amp.controls(44100)[0].value, -6.5f);
        amp.resetControl(0);
    }
    EXPECT_EQ(config.getString(u"Plugins/LADSPA/amp/Port0"), fennet::EString(u"")) << "a reset value is not read again";
    auto loader = makeLoader();
    EXPECT_EQ(find(*loader, "amp")->controls(44100)[0].value, 0.0f);
    config.setString(u"Plugins/LADSPA/amp/Port0", u"loud");
    loader->readConfig(config);
    EXPECT_EQ(find(*loader, "amp")->controls(44100)[0].value, 0.0f) << "no number: the default";
}

TEST_F(LadspaTest, AChangedControlGlidesInsteadOfJumping) {
    auto loader = makeLoader();
    LadspaDSP& amp = *find(*loader, "amp");
    amp.setEnabled(true);
    std::vector<int16_t> level(2 * 4096, 16000); // a steady level shows every step of the gain
    EXPECT_EQ(run(level), level);
    amp.setControl(0, -20.0f); // a tenth
    const auto out = run(level);
    int largestStep = std::abs(out[0] - 16000);
    for (size_t i = 2; i < out.size(); i += 2) largestStep = std::max(largestStep, std::abs(out[i] - out[i - 2]));
    // The gain glides in dB, 27 steps of 0.74 dB: the first step is the largest.
    EXPECT_LT(largestStep, 1300) << "an instant switch would step by 14400";
    EXPECT_GT(out[0], 14700);
    EXPECT_NEAR(out[2 * 900], 1600, 1) << "there after 20 ms";
    EXPECT_NEAR(out.back(), 1600, 1);
}
