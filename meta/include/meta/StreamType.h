#pragma once
#include <cstdint>

#include "fennet/EString.h"

// Stream format codes. The audio adapter sets 1 to 5; the recorder refines MPEG streams to 6 to 10.
namespace StreamType {
enum Code : int32_t {
    Unknown = 0,
    Mp3 = 1,
    OggVorbis = 2,
    Wma = 3,
    Aac = 4,
    Mp4 = 5,
    MpegLayer1 = 6,
    MpegLayer2 = 7,
    Mpeg2Layer1 = 8,
    Mpeg2Layer2 = 9,
    Mpeg2Layer3 = 10,
};

// "Streaming MP3 Audio" and so on; empty for 0 and any code outside 1 to 10. Pure, any thread.
fennet::EString text(int32_t code);
} // namespace StreamType
