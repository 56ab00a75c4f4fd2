#pragma once
// What a response fetched as a playlist turns out to be. Station addresses that look like
// playlists ("listen.php", "stream.pls?type=mp3") often answer with the stream itself, which a
// playlist download would read for ever: the head and the first body bytes tell it apart.
// Pure functions, any thread.

#include <string_view>

#include "fennet/EHttpClient.h"

namespace playlistresponse {

// Bodies of playlists are read up to this size; a stream is noticed long before it.
constexpr size_t kMaxPlaylistBytes = 1u << 20;

// Take: read on as a playlist (512 bytes of text). Refuse: a stream (ICY headers, or a body that
// begins with binary bytes: a few of them when the content type names audio, 512 otherwise).
// Undecided until then; a playlist served under any type still reads as one.
fennet::EHttpClient::HeadVerdict verdict(std::string_view head, std::string_view body);

// True when the bytes read as text: 8-bit text, or UTF-16 (with a byte-order mark, or with zero
// bytes at one parity only). Control characters other than white space make them binary.
bool looksLikeText(std::string_view bytes);

} // namespace playlistresponse
