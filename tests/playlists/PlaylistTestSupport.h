#pragma once
// Helpers shared by the playlist tests.

#include <string>
#include <vector>

#include "fennet/EString.h"
#include "player/SourceList.h"

inline std::vector<std::string> utf8List(const std::vector<fennet::EString>& list) {
    std::vector<std::string> out;
    for (const fennet::EString& s : list) out.push_back(s.toUtf8());
    return out;
}

inline std::vector<std::string> strings(const std::vector<const char*>& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// Every URL from the current position to the end; leaves the list at its last entry.
inline std::vector<std::string> walk(SourceList& sources) {
    std::vector<std::string> urls{sources.currentUrl().toUtf8()};
    while (sources.hasNext()) {
        sources.next();
        urls.push_back(sources.currentUrl().toUtf8());
    }
    return urls;
}
