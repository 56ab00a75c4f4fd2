#pragma once
// Web addresses the desktop program opens.

namespace UI {

// Shown on the link line when the station announces no web site of its own.
inline constexpr const char16_t* kProgramWebSite = u"https://ravlune-radio.org/";
// The station directory: its start page is this followed by "directory.php?sort=time&welcome=1",
// a station's page this followed by "directory/show/station/<id>/".
inline constexpr const char16_t* kDirectoryBase = u"https://directory.ravlune-radio.org/";

} // namespace UI
