#pragma once
// The program's name and version as it shows them and writes them into its files.

namespace core {

inline constexpr const char16_t* kProgramName = u"Ravlune Radio";
inline constexpr const char16_t* kProgramVersion = u"v0.4.4";
// Root element of the settings file (and of the shipped language files).
inline constexpr const char16_t* kSettingsRoot = u"Ravlune";
// Names resolved against the program folder.
inline constexpr const char16_t* kSettingsFile = u"ravlune.xml";
inline constexpr const char16_t* kLanguageFolder = u"languages/";

} // namespace core
