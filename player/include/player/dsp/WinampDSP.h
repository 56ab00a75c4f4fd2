#pragma once
// A native plug-in (player/dsp/winamp_dsp.h): module 0 of a dsp_*.so library as a chain stage.
//
// Threads: as DSPPlugin. configure() starts the plug-in's Config on a thread of its own; process()
// gives each block to ModifySamples on the playback thread, with the stream's real format.

#include <memory>

#include "fennet/EThreadingTarget.h"
#include "player/dsp/DSPPlugin.h"
#include "player/dsp/winamp_dsp.h"

namespace Player {

class SharedLibrary;

class WinampDSP final : public DSPPlugin, public fennet::EThreadingTarget {
public:
    // Null, with the library unloaded again, when the file does not load, lacks the export or has
    // no module 0. `path` is the full path, which is also the entry's id.
    static std::unique_ptr<WinampDSP> load(DSPManager& chain, const fennet::EString& path);
    // Leaves the chain, calls Quit, waits for a running Config, then unloads the library.
    ~WinampDSP() override;

    // ModifySamples with length / (2 x channels) frames; the frames it returns, at most that many,
    // as bytes. A block shorter than one frame passes unchanged.
    size_t process(void* data, size_t length, size_t capacity) override;
    // Initialises once, then runs Config on the plug-in's thread; while one runs, another is
    // refused (false).
    bool configure() override;
    // Config, on the plug-in's thread.
    int run() override;

    const fennet::EString& path() const { return id(); }
    // The library handle dlopen gave, to tell two paths of one library apart.
    void* libraryHandle() const;

private:
    WinampDSP(DSPManager& chain, const fennet::EString& path, std::shared_ptr<SharedLibrary> library,
              winampDSPModule* module);
    void initialise() override;

    std::shared_ptr<SharedLibrary> library_;
    winampDSPModule* const module_;
};

} // namespace Player
