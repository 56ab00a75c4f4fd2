#include "core/RavluneCore.h"

using fennet::EConfig;

namespace {
struct SettingDefault {
    const char16_t* key;
    EConfig::Type type;
    const char16_t* text; // nullptr: computed when the defaults are entered
};

// Entered before the settings file is read, so keys the file lacks keep these. Colours are written
// without "#" and points without parentheses; the typed getters accept both forms. Backslashes in
// stored relative paths are path separators.
constexpr SettingDefault kDefaults[] = {
    {u"General/FadeOut", EConfig::Bool, u"true"},
    {u"General/IconPath", EConfig::String, u""},
    {u"General/AlwaysOnTop", EConfig::Bool, u"false"},
    {u"General/PersistentTrayIcon", EConfig::Bool, u"true"},
    {u"General/StartHidden", EConfig::Bool, u"false"},
    {u"General/AutoPlayOnStart", EConfig::Bool, u"false"},
    {u"General/TrayOnMinimize", EConfig::Bool, u"false"},
    {u"General/TrayOnClose", EConfig::Bool, u"false"},
    {u"General/DisablePopups", EConfig::Bool, u"true"},
    {u"General/IRCString", EConfig::String, u"/me is listening to (%track%) at (%title%) using %version%"},
    {u"General/ReconnectRetries", EConfig::Int, u"3"},
    {u"General/RestartRetries", EConfig::Int, u"2"},
    {u"General/UseSystemProxy", EConfig::Bool, u"false"},
    {u"General/Proxy", EConfig::String, u""},
    {u"General/ProxyPort", EConfig::Int, u"0"},
    {u"General/Editor", EConfig::String, u"xdg-open"},
    {u"General/LanguageSelected", EConfig::Bool, u"false"},
    {u"General/LanguageFile", EConfig::String, u"languages\\lang.english.xml"},
    {u"General/BalloonTooltip", EConfig::Bool, u"true"},
    {u"AutoUpdate/AskOnStartup", EConfig::Bool, u"true"},
    {u"AutoUpdate/Presets", EConfig::Bool, u"true"},
    {u"AutoUpdate/RavluneVersion", EConfig::Bool, u"true"},
    {u"AutoUpdate/AutoUpdateDelay", EConfig::Int, u"86400"},
    {u"PeakMeter/Enabled", EConfig::Bool, u"true"},
    {u"PeakMeter/AdjustByVolume", EConfig::Bool, u"false"},
    {u"PeakMeter/ColorA", EConfig::Color, u"f6f4d8"},
    {u"PeakMeter/ColorB", EConfig::Color, u"eeaa19"},
    {u"PeakMeter/ColorC", EConfig::Color, u"303030"},
    {u"PeakMeter/UpdateInterval", EConfig::Int, u"15"},
    {u"Recording/Enabled", EConfig::Bool, u"false"},
    {u"Recording/RecMode", EConfig::Int, u"0"},
    {u"Recording/Path", EConfig::String, nullptr},
    {u"Recording/FilePattern", EConfig::String, u"%title%\\%track%"},
    {u"Recording/MaxBuffer", EConfig::Int, u"10485760"},
    {u"Recording/DateFormat", EConfig::String, u"%Y%m%d"},
    {u"Recording/TimeFormat", EConfig::String, u"%H%M%S"},
    {u"Recording/LameEncodeOgg", EConfig::Bool, u"false"},
    {u"Recording/LameContinuous", EConfig::Bool, u"false"},
    {u"Recording/LameBitrate", EConfig::Int, u"128"},
    {u"Sound/Compressor", EConfig::Bool, u"false"},
    {u"Sound/StereoSeparation", EConfig::Int, u"0"},
    {u"Sound/SwapChannels", EConfig::Bool, u"false"},
    {u"Sound/PlayOnDevices", EConfig::String, u"1"},
    {u"Sound/BufferSize", EConfig::Int, u"5000"},
    {u"Session/MaxHistoryLength", EConfig::Int, u"5"},
    {u"Session/Position", EConfig::Point, u"-32000,-32000"},
    {u"Session/LogPosition", EConfig::Point, u"-32000,-32000"},
    {u"Session/Volume", EConfig::Int, u"100"},
    // Added after the first 48, in the order they came, so files written before stay valid.
    {u"AutoUpdate/Endpoint", EConfig::String, u"directory"},
    {u"AutoUpdate/DownloadPage", EConfig::String, u"https://ravlune-radio.org/download/"},
    {u"Directory/Address", EConfig::String, u"https://all.api.radio-browser.info"},
    {u"Directory/WebPage", EConfig::String, u"https://www.radio-browser.info/"},
    {u"General/KeepReconnecting", EConfig::Bool, u"true"},
    {u"Recording/LameEncodeAac", EConfig::Bool, u"false"},
    {u"Recording/WriteTags", EConfig::Bool, u"true"},
    {u"Recording/SplitTracks", EConfig::Bool, u"true"},
    {u"Meta/TitleCharset", EConfig::String, u"auto"},
};
} // namespace

void RavluneCore::setDefaults(EConfig& settings) {
    for (const SettingDefault& d : kDefaults)
        settings.setValue(d.key, d.type, d.text ? fennet::EString(d.text) : defaultRecordingPath());
}
