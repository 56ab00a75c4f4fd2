#pragma once
// A preset tree made from the station directory: one group of the most common genre tags and one
// of the most common countries, each category holding its most listened stations (the menus cut
// long categories into chunks of 50).
//
// Threads: blocks its caller for the directory's requests (see StationDirectory).

#include <cstddef>
#include <memory>

#include "fennet/EString.h"

class StationDirectory;
struct DirectoryStation;
struct StationNode;

struct DirectoryPresetPlan {
    size_t tags = 20;
    size_t countries = 20;
    size_t stationsPerCategory = 100;
};

// Fills root's children (root must be empty). False with a reason when any request fails or is
// refused, or nothing usable came back; root is then left empty. Categories whose name cannot be
// asked for whole, or that end up without stations, are left out.
bool buildDirectoryPresets(StationDirectory& directory, const fennet::EString& genresTitle,
                           const fennet::EString& countriesTitle, const DirectoryPresetPlan& plan, StationNode& root,
                           fennet::EString& reason);

// A directory station as a preset: its id, name, web site and stream as the one source.
std::unique_ptr<StationNode> presetOf(const DirectoryStation& station);

// "classic rock" as "Classic Rock": tags are stored in lower case.
fennet::EString tagTitle(const fennet::EString& tag);
