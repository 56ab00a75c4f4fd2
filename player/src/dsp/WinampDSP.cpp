#include "player/dsp/WinampDSP.h"

#include <algorithm>
#include <climits>

#include "SharedLibrary.h"
#include "player/DSPManager.h"

namespace Player {

std::unique_ptr<WinampDSP> WinampDSP::load(DSPManager& chain, const fennet::EString& path) {
    std::shared_ptr<SharedLibrary> library = SharedLibrary::open(path.toNarrow());
    if (!library) return nullptr;
    auto getHeader = reinterpret_cast<winampDSPGetHeaderType>(library->symbol(RAVLUNE_DSP_EXPORT_NAME));
    if (!getHeader) return nullptr;
    winampDSPHeader* header = getHeader();
    if (!header || !header->getModule) return nullptr;
    winampDSPModule* module = header->getModule(0);
    if (!module) return nullptr;
    module->hDllInstance = library->handle();
    module->hwndParent = nullptr;
    return std::unique_ptr<WinampDSP>(new WinampDSP(chain, path, std::move(library), module));
}

WinampDSP::WinampDSP(DSPManager& chain, const fennet::EString& path, std::shared_ptr<SharedLibrary> library,
                     winampDSPModule* module)
    : DSPPlugin(chain, path, fennet::EString::fromNarrow(module->description ? module->description : "")),
      library_(std::move(library)), module_(module) {}

WinampDSP::~WinampDSP() {
    // Out of the chain first: after this no walk reaches ModifySamples any more.
    setEnabled(false);
    if (module_->Quit) module_->Quit(module_);
    waitForExit();
}

void* WinampDSP::libraryHandle() const { return library_->handle(); }

void WinampDSP::initialise() {
    if (module_->Init) module_->Init(module_);
}

size_t WinampDSP::process(void* data, size_t length, size_t) {
    if (!module_->ModifySamples) return length;
    const PcmFormat format = chain().streamFormat();
    const size_t frameBytes = 2 * size_t{format.channels};
    const size_t frames = std::min<size_t>(length / frameBytes, INT_MAX);
    if (frames == 0) return length;
    const int played = module_->ModifySamples(module_, static_cast<short*>(data), static_cast<int>(frames), 16,
                                              static_cast<int>(format.channels), static_cast<int>(format.rate));
    // The block has no room beyond itself that the chain would play.
    return std::clamp<size_t>(played < 0 ? 0 : static_cast<size_t>(played), 0, frames) * frameBytes;
}

bool WinampDSP::configure() {
    ensureInitialised();
    return module_->Config && fennet::startThread(this);
}

int WinampDSP::run() {
    module_->Config(module_);
    return 0;
}

} // namespace Player
