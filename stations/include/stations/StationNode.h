#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "fennet/EString.h"

// One entry of a preset or favourites list: a group (it has children), a separator (no children,
// title "-") or a station. An empty group cannot be told from a station without sources.
struct StationNode {
    int32_t number = 0; // unique within its list until the next load; 0 for groups and separators read from a file
    fennet::EString stationId;
    fennet::EString title;
    fennet::EString url;
    std::vector<fennet::EString> sources;
    std::vector<std::unique_ptr<StationNode>> children; // owned; pointers to them stay valid

    bool isGroup() const { return !children.empty(); }
    bool isSeparator() const { return children.empty() && title == u"-"; }
    bool isStation() const { return !isGroup() && !isSeparator(); }
};
