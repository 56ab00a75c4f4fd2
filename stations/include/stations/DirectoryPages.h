#pragma once
// The station directory's web pages, for the desktop's link and "Web Directory" command.
// Any thread; the settings store locks itself.

#include "fennet/EString.h"

namespace fennet {
class EConfig;
}

// Directory/WebPage, the directory's start page.
fennet::EString directoryStartPage(fennet::EConfig& settings);
// The page of one station of the directory; empty for an id that is not the directory's (a preset
// file from an update server may carry any text there).
fennet::EString directoryStationPage(fennet::EConfig& settings, const fennet::EString& stationId);
