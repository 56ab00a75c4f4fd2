// CPU time of the effect chain on one minute of stereo 44.1 kHz audio in blocks of 4096 frames:
// no plug-ins, the crossfeed plug-in, one LADSPA effect from swh-plugins, and both. Prints a table
// of CPU milliseconds per minute of audio and the share of real time.
//
//   bench_dsp [minutes]     (default 1)

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "fennet/EConfig.h"
#include "fennet/ProgramPath.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "player/dsp/LadspaDSP.h"
#include "player/dsp/WinampPluginLoader.h"

namespace {

constexpr size_t kRate = 44100;
constexpr size_t kBlockFrames = 4096;

Player::DSPPlugin* find(const Player::WinampPluginLoader& loader, const char* id) {
    for (const auto& p : loader.plugins())
        if (p->id().toUtf8().ends_with(id)) return p.get();
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const size_t frames = static_cast<size_t>(minutes * 60 * kRate);
    char pattern[] = "/tmp/ravlune-bench-dsp-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string ladspa = std::string(pattern) + "/";
    std::filesystem::create_symlink("/usr/lib/ladspa/amp_1181.so", ladspa + "amp_1181.so");
    std::filesystem::create_symlink("/usr/lib/ladspa/sc4_1882.so", ladspa + "sc4_1882.so");

    fennet::EConfig config;
    MetaManager meta;
    meta.setSampleRate(kRate);
    meta.setChannels(2);
    DSPManager dsp(config, meta, [] { return uint64_t{0}; });
    Player::WinampPluginLoader loader(config, dsp,
                                      Player::PluginFolders{{fennet::resolveProgramPath(u"plugins/").toNarrow()}, {ladspa}});
    Player::DSPPlugin* crossfeed = find(loader, "dsp_crossfeed.so");
    Player::DSPPlugin* amp = find(loader, "#amp");
    Player::DSPPlugin* compressor = find(loader, "#sc4");
    if (!crossfeed || !amp || !compressor) {
        std::fprintf(stderr, "bench_dsp: needs build/bin/plugins/dsp_crossfeed.so and swh-plugins\n");
        return 1;
    }
    static_cast<Player::LadspaDSP*>(amp)->setControl(0, -3.0f);

    // A music-like test signal: two tones per channel, different on the left and right.
    std::vector<int16_t> source(2 * kRate);
    for (size_t i = 0; i < kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        source[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 3300 * t));
        source[2 * i + 1] = static_cast<int16_t>(7000 * std::sin(2 * M_PI * 330 * t) + 4000 * std::sin(2 * M_PI * 5100 * t));
    }
    std::vector<int16_t> block(2 * kBlockFrames);

    const struct {
        const char* name;
        std::vector<Player::DSPPlugin*> enabled;
    } rows[] = {
        {"no plug-ins", {}},
        {"crossfeed", {crossfeed}},
        {"LADSPA amp (swh)", {amp}},
        {"crossfeed + LADSPA amp", {crossfeed, amp}},
        {"LADSPA sc4 compressor (swh)", {compressor}},
    };
    std::printf("%-30s %14s %12s\n", "chain", "CPU ms/minute", "real time %");
    for (const auto& row : rows) {
        for (const auto& p : loader.plugins()) p->setEnabled(false);
        for (Player::DSPPlugin* p : row.enabled) p->setEnabled(true);
        const double start = benchsupport::threadCpuSeconds();
        for (size_t done = 0; done < frames; done += kBlockFrames) {
            const size_t at = (done % kRate) * 2, n = std::min(block.size(), source.size() - at);
            std::copy_n(source.begin() + static_cast<long>(at), n, block.begin());
            std::copy_n(source.begin(), block.size() - n, block.begin() + static_cast<long>(n));
            dsp.process(block.data(), block.size() * 2, block.size() * 2);
        }
        const double cpu = benchsupport::threadCpuSeconds() - start;
        std::printf("%-30s %14.1f %12.3f\n", row.name, cpu * 1000 / minutes, cpu / (minutes * 60) * 100);
    }
    std::filesystem::remove_all(pattern);
    return 0;
}
