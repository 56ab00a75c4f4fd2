// Loads arbitrary bytes as a station list. Whatever loads must save, load again and save the same
// bytes a second time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "stations/StationList.h"

namespace {

const fennet::EString& listPath() {
    static const fennet::EString path = [] {
        char pattern[] = "/tmp/ravlune-fuzz-stations-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        return fennet::EString::fromUtf8(std::string(pattern) + "/list.xml");
    }();
    return path;
}

std::string readAll() {
    std::ifstream in(listPath().toUtf8(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(listPath().toUtf8(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    StationList list;
    if (!list.load(listPath())) return 0;
    for (int32_t n = 0; n < 8; ++n) (void)list.findParent(n);
    (void)list.findGroup(u"Group");
    if (!list.save()) std::abort();
    const std::string first = readAll();

    StationList again;
    if (!again.load(listPath()) || !again.save()) std::abort();
    if (readAll() != first) std::abort();
    return 0;
}
