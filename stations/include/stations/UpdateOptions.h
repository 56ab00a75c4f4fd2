#pragma once
// What the preset and version jobs share: where they ask (AutoUpdate/Endpoint), their bounds, and
// the hooks tests set.

#include <cstdint>
#include <functional>

#include "fennet/EString.h"
#include "stations/BoundedRequest.h"
#include "stations/StationDirectory.h"

namespace UI {

// AutoUpdate/Endpoint's default: the presets are built from the station directory
// (Directory/Address). Any http(s) address instead is an update server answering "?check=presets",
// "?fetch=presets" and "?check=ravluneversion".
inline constexpr const char16_t* kDirectoryEndpoint = u"directory";

// Who the jobs say they are: title is their requests' user agent and their boxes' caption
// ("Ravlune Radio v0.4.4"), buildVersion what the version check compares ("0.4.4.20101120").
struct ProgramIdentity {
    fennet::EString title;
    fennet::EString buildVersion;
};

struct UpdateOptions {
    RequestBounds bounds;                     // of every request
    StationDirectory::ServerLister servers;   // empty: the directory's servers from DNS
    std::function<int64_t()> clock;           // seconds since 1970; empty: the system clock
    fennet::EString presetFile;               // empty: presets.xml.gz in the program folder
};

// Seconds since 1970 by the options' clock.
int64_t updateNow(const UpdateOptions& options);
// "http://..." or "https://..." (in lower case, as the HTTP client takes them).
bool isHttpAddress(const fennet::EString& text);

} // namespace UI
