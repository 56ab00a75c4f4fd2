// HLS playlist text from a server: variant choice, segment titles and the ID3 title reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "player/HlsPlaylist.h"
#include "player/audio/Id3Title.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string base = "http://h/live/radio.m3u8?x=1";
    (void)hls::isHls(bytes);
    for (const hls::Segment& segment : hls::segments(bytes, base))
        if (segment.title.size() > size) std::abort(); // a title is a piece of the text
    const fennet::EString text = fennet::EString::fromUtf8(bytes);
    (void)hls::isMaster(text);
    (void)hls::variantOrder(text, fennet::EString::fromUtf8(base));
    if (auto title = Player::id3Title(bytes); title && title->size() > size * 3 + 3) std::abort();
    return 0;
}
