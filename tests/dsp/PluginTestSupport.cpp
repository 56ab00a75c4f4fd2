#include "PluginTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "player/DSPManager.h"

#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace plugintest {

std::vector<int16_t> runChain(DSPManager& dsp, std::vector<int16_t> pcm, size_t blockSamples) {
    for (size_t at = 0; at < pcm.size(); at += blockSamples) {
        const size_t bytes = std::min(blockSamples, pcm.size() - at) * 2;
        EXPECT_EQ(dsp.process(pcm.data() + at, bytes, bytes), bytes);
    }
    return pcm;
}

PluginFolder::PluginFolder(const std::vector<File>& files)
    : program(testsupport::freshFolder("program") + "/"), plugins(program + "plugins/") {
    std::filesystem::create_directories(plugins);
    for (const File& f : files) {
        if (f.built.empty()) {
            testsupport::writeFile(plugins + f.name, "not a library\n");
            continue;
        }
        std::string from = std::string(RAVLUNE_TEST_PLUGIN_DIR) + "/" + f.built;
        if (!testsupport::fileExists(from)) from = std::string(RAVLUNE_BIN_DIR) + "/plugins/" + f.built;
        std::error_code ec;
        std::filesystem::copy_file(from, plugins + f.name, ec);
        EXPECT_FALSE(ec) << from << ": " << ec.message();
    }
}

Probe::Probe(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    EXPECT_NE(handle_, nullptr) << path << " should be loaded";
    if (!handle_) return;
    count_ = reinterpret_cast<int (*)(const char*)>(::dlsym(handle_, "probe_count"));
    setAnswer_ = reinterpret_cast<void (*)(int)>(::dlsym(handle_, "probe_set_answer"));
    holdConfig_ = reinterpret_cast<void (*)(int)>(::dlsym(handle_, "probe_hold_config"));
}

Probe::~Probe() {
    if (handle_) ::dlclose(handle_);
}

int Probe::count(const char* what) const { return count_ ? count_(what) : -1; }
void Probe::setAnswer(int frames) const {
    if (setAnswer_) setAnswer_(frames);
}
void Probe::holdConfig(bool hold) const {
    if (holdConfig_) holdConfig_(hold ? 1 : 0);
}

} // namespace plugintest

// Some swh-plugins effects leave FFTW plans behind at cleanup; that is theirs, not the host's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfftw3f.so\n"; }
