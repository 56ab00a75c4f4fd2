#pragma once
// Where new preset lists come from: an update server, or the station directory itself.
//
// Threads: used by the preset job's own thread only; calls block for the network.

#include <cstdint>
#include <memory>

#include "fennet/EString.h"
#include "stations/UpdateOptions.h"

namespace fennet {
class EConfig;
}

namespace UI {

class PresetSourceInterface {
public:
    virtual ~PresetSourceInterface() = default;
    // The version number of the current preset list. False with a reason when it cannot be had.
    virtual bool checkPresets(int32_t& version, fennet::EString& reason) = 0;
    // Puts the current list in place of the file at path (see PresetFile.h); false with a reason,
    // the old file untouched, on any failure.
    virtual bool fetchPresets(const fennet::EString& path, fennet::EString& reason) = 0;
};

// The source AutoUpdate/Endpoint names: the directory for its default value, an update server for
// an http(s) address. Nothing, with a reason, for any other text. language gives the directory's
// group titles; request the user agent, proxy and cancel flag.
std::unique_ptr<PresetSourceInterface> makePresetSource(fennet::EConfig& settings, fennet::EConfig& language,
                                                        const HttpRequestSettings& request,
                                                        const UpdateOptions& options, fennet::EString& reason);

// The directory's version number for a time: its day as YYYYMMDD (UTC), so the presets built from
// it change at most once a day.
int32_t directoryDay(int64_t secondsSince1970);

} // namespace UI
