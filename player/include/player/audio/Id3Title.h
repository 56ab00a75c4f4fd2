#pragma once
// The track title an ID3v2 tag gives: HLS stations send them as timed metadata in the stream and
// at the start of packed-audio segments. Pure, any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Player {

// The size of the whole tag (header, frames, footer) when `bytes` begin with an ID3v2 header; 0
// otherwise. Needs the first 10 bytes.
size_t id3TagSize(std::string_view bytes);

// "Artist - Title" from the TPE1 and TIT2 frames (or whichever is there), as UTF-8; nullopt when
// the tag holds neither or is cut short. Versions 2.3 and 2.4, every text encoding.
std::optional<std::string> id3Title(std::string_view tag);

} // namespace Player
