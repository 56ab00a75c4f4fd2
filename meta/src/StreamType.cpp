#include "meta/StreamType.h"

#include <array>

namespace StreamType {

fennet::EString text(int32_t code) {
    static constexpr std::array<const char16_t*, 10> kTexts = {
        u"Streaming MP3 Audio",
        u"Streaming Ogg Vorbis Audio",
        u"Streaming Windows Media Audio",
        u"Streaming Advanced Audio Coding (AAC)",
        u"Streaming MP4",
        u"Streaming MPEG Layer 1",
        u"Streaming MPEG Layer 2",
        u"Streaming MPEG-2 Layer 1",
        u"Streaming MPEG-2 Layer 2",
        u"Streaming MPEG-2 Layer 3",
    };
    if (code < Mp3 || code > Mpeg2Layer3) return {};
    return kTexts[static_cast<size_t>(code - Mp3)];
}

} // namespace StreamType
