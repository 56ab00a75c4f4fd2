#pragma once
// The station directory's JSON answers, read defensively: the directory is a public community
// service and any of its mirrors may answer with rubbish. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fennet/EString.h"

// One station as the directory lists it, cleaned up for use here.
struct DirectoryStation {
    fennet::EString id;       // the directory's station id (a UUID)
    fennet::EString name;
    fennet::EString homepage; // the station's web site; empty unless http(s)
    fennet::EString stream;   // the resolved stream address, else the one entered; always http(s)
    fennet::EString country;
    fennet::EString codec;
    int32_t bitrate = 0;      // kbit/s, 0 when unknown
};

// A tag or country with the number of stations that have it.
struct DirectoryCount {
    fennet::EString name;
    int64_t stations = 0;
};

// Longest texts kept; longer names are cut, longer addresses make the station unusable.
inline constexpr int kMaxDirectoryName = 120;
inline constexpr int kMaxDirectoryAddress = 2000;

// A station id as the directory gives them (a UUID's characters, at most 64); only such ids go
// into an address.
bool isDirectoryStationId(std::string_view id);

// An array of stations. False (reason set, out untouched) when the text is not JSON, is nested
// deeper than any answer of the directory, is not an array, holds more than maxEntries entries (the
// directory ignored the limit it was given), or an entry is not an object or has a station id, name
// or stream address that is not a text. Entries whose texts are unusable (no name, a name that
// would read as a separator, a stream that is not http(s), an id with other characters than a
// UUID's) are left out, as are repeated ids.
bool parseDirectoryStations(std::string_view json, size_t maxEntries, std::vector<DirectoryStation>& out,
                            fennet::EString& reason);

// An array of {"name": text, "stationcount": number}, with the same rules; entries without a usable
// name are left out.
bool parseDirectoryCounts(std::string_view json, size_t maxEntries, std::vector<DirectoryCount>& out,
                          fennet::EString& reason);

// The server's statistics object; true when it is one (its "stations" a number).
bool parseDirectoryStats(std::string_view json, fennet::EString& reason);
