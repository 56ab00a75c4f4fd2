#pragma once
// rvcon --find TEXT: the station directory's most listened stations whose name holds the text,
// one line each, "Name [Country, Codec 128 kbit/s] :: stream address".

#include <cstdio>

#include "fennet/EString.h"

class StationDirectory;

// Prints the matches (or "No station found for ..." when there are none) to out and returns the
// exit code: 0, or 1 with "Error :: " and the reason when the directory could not be asked.
// Blocks for the requests.
int printStationMatches(StationDirectory& directory, const fennet::EString& text, std::FILE* out);

// Reads the settings (defaults, then ravlune.xml if there is one, which is not written back) and
// asks the directory they name.
int findStations(const fennet::EString& text, std::FILE* out);
