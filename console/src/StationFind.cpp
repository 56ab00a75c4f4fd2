#include "StationFind.h"

#include <vector>

#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "fennet/EConfig.h"
#include "fennet/ProgramPath.h"
#include "stations/StationDirectory.h"

using fennet::EString;

namespace {

constexpr size_t kMatches = 20;

EString describe(const DirectoryStation& station) {
    EString format = station.codec;
    if (station.bitrate > 0) format += EString::format(format.isEmpty() ? u"%d kbit/s" : u" %d kbit/s", station.bitrate);
    EString details = station.country;
    if (!details.isEmpty() && !format.isEmpty()) details += u", ";
    details += format;
    EString line = station.name;
    if (!details.isEmpty()) line += u" [" + details + u"]";
    return line + u" :: " + station.stream;
}

} // namespace

int printStationMatches(StationDirectory& directory, const EString& text, std::FILE* out) {
    std::vector<DirectoryStation> found;
    EString reason;
    if (!directory.search(StationDirectory::SearchField::Name, text, kMatches, found, reason)) {
        std::fprintf(out, "Error :: %s\n", (u"Station search failed: " + reason).toNarrow().c_str());
        return 1;
    }
    if (found.empty()) std::fprintf(out, "%s\n", (u"No station found for \"" + text.trimmed() + u"\"").toNarrow().c_str());
    for (const DirectoryStation& station : found) std::fprintf(out, "%s\n", describe(station).toNarrow().c_str());
    std::fflush(out);
    return 0;
}

int findStations(const EString& text, std::FILE* out) {
    fennet::EConfig settings;
    RavluneCore::setDefaults(settings);
    settings.load(fennet::resolveProgramPath(core::kSettingsFile)); // a missing file keeps the defaults
    StationDirectory directory(settings, core::kUserAgent);
    return printStationMatches(directory, text, out);
}
