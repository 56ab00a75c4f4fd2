#pragma once
#include <vector>

#include "fennet/EString.h"

// The words of a PLS or plain-text playlist: runs of white space, quotes and angle brackets
// separate them, so URLs inside HTML-like attributes come out whole.
inline std::vector<fennet::EString> playlistTokens(const fennet::EString& text) {
    return text.split(u" \t\r\n\"'<>");
}
