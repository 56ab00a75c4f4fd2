#pragma once
// The ID3v2.4 tag at the front of raw MP3, raw AAC and LAME-encoded files: the track title (split
// into artist and title when it has the common "Artist - Title" form), the station as album, the
// stream address as a user URL link and the recording date, in UTF-8. Rendered in memory, so it is
// written before the audio of a file that is still growing. Pure; any thread.

#include <ctime>
#include <string>

#include "fennet/EString.h"

struct RecordingTagFields {
    fennet::EString station;
    fennet::EString track;  // empty: the file gets no title
    fennet::EString stream; // the address that was played
    std::time_t date = 0;   // the recording's start, written as the local date
};

std::string renderRecordingTag(const RecordingTagFields& fields);
