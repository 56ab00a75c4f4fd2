// Ogg page assembly of the raw Ogg writer on arbitrary bytes, with title changes and file
// switches in between, and the page-unit helpers on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recorder/OggPages.h"
#include "recorder/OggWriter.h"

namespace {

void checkUnits(const uint8_t* data, size_t size) {
    for (size_t pos = OggPages::findCapture(data, size, 0); pos < size; pos = OggPages::findCapture(data, size, pos + 1)) {
        if (!OggPages::isCapture(data + pos)) std::abort();
        for (bool atEnd : {false, true}) {
            const size_t unit = OggPages::unitSize(data, size, pos, atEnd);
            if (unit != 0 && (unit < OggPages::kHeaderBytes || pos + unit > size)) std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    checkUnits(data, size);
    // Byte 0: block size; byte 1: what happens between blocks (two bits per block, cycling).
    const size_t block = 1 + data[0] * 13;
    const uint8_t script = data[1];
    OggWriter writer;
    writer.setMaxBuffer(data[0] & 1 ? 0 : 524288);
    writer.setFormat(44100, 2);
    int step = 0;
    for (size_t p = 2; p < size; p += block, ++step) {
        const size_t n = size - p < block ? size - p : block;
        writer.writeStream(data + p, n);
        switch ((script >> (2 * (step % 4))) & 3) {
        case 1: writer.trackChanged(); writer.openFile(u"/dev/null"); break;
        case 2: writer.closeFile(); break;
        case 3: writer.openFile(u"/dev/null"); break;
        default: break;
        }
        (void)writer.isFileOpen();
        if (writer.bitrate() < 0) std::abort();
    }
    writer.finish();
    return 0;
}
