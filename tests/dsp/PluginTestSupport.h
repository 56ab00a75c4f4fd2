#pragma once
// A program folder with a plugins folder of chosen test plug-ins, and a way into a loaded probe's
// counters (tests/dsp/plugins/probe.c).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DSPManager;

namespace plugintest {

// Runs the samples through the chain in blocks of `blockSamples`, as playback would; every block
// must come back at its length.
std::vector<int16_t> runChain(DSPManager& dsp, std::vector<int16_t> pcm, size_t blockSamples);

// <temp>/plugins holding the named built fixtures (file names of RAVLUNE_TEST_PLUGIN_DIR or
// RAVLUNE_BIN_DIR/plugins) under the given names; `junk` names become text files.
struct PluginFolder {
    struct File {
        std::string built; // file name of a built library; empty for a text file
        std::string name;  // name in the plugins folder
    };
    explicit PluginFolder(const std::vector<File>& files);
    std::string program;  // the program folder, with a trailing "/"
    std::string plugins;  // program + "plugins/"
};

// A probe library loaded by the host, kept loaded by this handle as long as it lives (so its
// counters outlast the host's unload).
class Probe {
public:
    explicit Probe(const std::string& path); // the file must already be loaded
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    int count(const char* what) const;
    void setAnswer(int frames) const;
    void holdConfig(bool hold) const;

private:
    void* handle_;
    int (*count_)(const char*) = nullptr;
    void (*setAnswer_)(int) = nullptr;
    void (*holdConfig_)(int) = nullptr;
};

} // namespace plugintest
