// Settings files from disk: reading must never crash, and whatever a loaded store writes must read
// back into a store that writes the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fennet/EConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fennet::EConfig first;
    if (!first.loadFromMemory(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    std::string written;
    if (!first.saveToMemory(written)) return 0; // a root name no XML can hold
    fennet::EConfig second;
    if (!second.loadFromMemory(written)) std::abort();
    std::string rewritten;
    if (!second.saveToMemory(rewritten) || rewritten != written) std::abort();
    return 0;
}
