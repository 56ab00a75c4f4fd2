#pragma once
// Shared body of the playlist parser fuzz targets: the bytes become text exactly as a downloaded
// playlist does, then the parser runs whether or not it claims the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fennet/EBuffer.h"
#include "player/PlaylistParser.h"

inline void fuzzPlaylistParser(const PlaylistParserInterface& parser, const uint8_t* data, size_t size) {
    fennet::EBuffer bytes;
    bytes.append(data, size);
    const uint8_t zero = 0;
    bytes.append(&zero, 1);
    const fennet::EString text = bytes.toText();
    (void)parser.canParse(text);
    for (const fennet::EString& url : parser.parse(text))
        if (url.length() > text.length()) std::abort(); // an entry is always a piece of the text
}
