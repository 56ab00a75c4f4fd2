#pragma once
// HTTP Live Streaming playlists as text: telling them from other M3U lists, choosing a variant
// of a master playlist, and the titles a media playlist gives its segments. The playback itself
// is FFmpeg's; these are the parts the player decides on. Pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

#include "fennet/EString.h"

namespace hls {

// "#EXTM3U" first (after an optional byte-order mark and white space) and "#EXT-X-" tags.
bool isHls(const fennet::EString& text);
bool isHls(std::string_view bytes);
// A master playlist: it lists variants (#EXT-X-STREAM-INF) rather than segments.
bool isMaster(const fennet::EString& text);

// The variant and audio-rendition playlists of a master, absolute, in the order they are worth
// trying: variants that carry audio only, highest bandwidth first; then audio renditions of the
// video variants (the default one first); then the remaining variants as listed, so the first
// variant leads when none is audio only.
std::vector<fennet::EString> variantOrder(const fennet::EString& text, const fennet::EString& baseUrl);

// A segment of a media playlist and the title its #EXTINF gives it (empty when none).
struct Segment {
    std::string url; // absolute
    std::string title;
};
std::vector<Segment> segments(std::string_view text, const std::string& baseUrl);

// A reference resolved against the address of the playlist that holds it.
std::string resolve(const std::string& base, const std::string& reference);

} // namespace hls
