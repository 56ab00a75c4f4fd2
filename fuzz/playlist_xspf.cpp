#include "playlist_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const XSPFParser parser;
    fuzzPlaylistParser(parser, data, size);
    return 0;
}
