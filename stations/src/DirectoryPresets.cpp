#include "stations/DirectoryPresets.h"

#include <cwctype>
#include <memory>

#include "stations/StationDirectory.h"
#include "stations/StationNode.h"

using fennet::EString;

namespace {

using StationQuery = bool (StationDirectory::*)(const EString&, size_t, std::vector<DirectoryStation>&, EString&);

// One group of categories; false when a request fails.
bool addCategories(StationDirectory& directory, const std::vector<DirectoryCount>& names, StationQuery query,
                   bool titleCase, size_t perCategory, StationNode& group, EString& reason) {
    for (const DirectoryCount& name : names) {
        if (percentEncode(name.name.toUtf8()).size() > StationDirectory::kMaxEncodedText) continue;
        std::vector<DirectoryStation> stations;
        if (!(directory.*query)(name.name, perCategory, stations, reason)) return false;
        if (stations.empty()) continue;
        auto category = std::make_unique<StationNode>();
        category->title = titleCase ? tagTitle(name.name) : name.name;
        for (const DirectoryStation& station : stations) category->children.push_back(presetOf(station));
        group.children.push_back(std::move(category));
    }
    return true;
}

} // namespace

std::unique_ptr<StationNode> presetOf(const DirectoryStation& station) {
    auto node = std::make_unique<StationNode>();
    node->stationId = station.id;
    node->title = station.name;
    node->url = station.homepage;
    node->sources.push_back(station.stream);
    return node;
}

EString tagTitle(const EString& tag) {
    std::u16string text = tag.str();
    bool wordStart = true;
    for (char16_t& c : text) {
        if (wordStart && c < 0xD800) c = static_cast<char16_t>(std::towupper(c));
        wordStart = c == u' ' || c == u'-' || c == u'/';
    }
    return EString(text);
}

bool buildDirectoryPresets(StationDirectory& directory, const EString& genresTitle, const EString& countriesTitle,
                           const DirectoryPresetPlan& plan, StationNode& root, EString& reason) {
    std::vector<DirectoryCount> tags, countries;
    auto genres = std::make_unique<StationNode>();
    genres->title = genresTitle;
    auto lands = std::make_unique<StationNode>();
    lands->title = countriesTitle;
    const bool ok = directory.topTags(plan.tags, tags, reason) &&
                    directory.topCountries(plan.countries, countries, reason) &&
                    addCategories(directory, tags, &StationDirectory::stationsByTag, true, plan.stationsPerCategory,
                                  *genres, reason) &&
                    addCategories(directory, countries, &StationDirectory::stationsByCountry, false,
                                  plan.stationsPerCategory, *lands, reason);
    if (!ok) return false;
    if (genres->children.empty() && lands->children.empty()) {
        reason = u"the station directory listed no stations";
        return false;
    }
    if (!genres->children.empty()) root.children.push_back(std::move(genres));
    if (!lands->children.empty()) root.children.push_back(std::move(lands));
    return true;
}
