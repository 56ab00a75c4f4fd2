#pragma once
// Web addresses the desktop program opens.

namespace UI {

// Shown on the link line when the station announces no web site of its own. The station
// directory's pages come from Directory/WebPage (stations/DirectoryPages.h).
inline constexpr const char16_t* kProgramWebSite = u"https://ravlune-radio.org/";
// The About box's second link: the program's help pages.
inline constexpr const char16_t* kProgramHelpPage = u"https://ravlune-radio.org/help/";

} // namespace UI
