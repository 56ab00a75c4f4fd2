#include "stations/UpdateSchedule.h"

#include "fennet/EConfig.h"

namespace UI {

namespace {
// Wide arithmetic: a delay near the int range must not overflow the sum.
bool due(fennet::EConfig& settings, const char16_t* enabled, const char16_t* last, int64_t now) {
    if (!settings.getBool(enabled)) return false;
    const int64_t since = static_cast<int64_t>(settings.getInt(last)) + settings.getInt(u"AutoUpdate/AutoUpdateDelay");
    return static_cast<int32_t>(now) > since;
}
} // namespace

void askAboutUpdatesOnce(fennet::EConfig& settings, const std::function<bool()>& askYesNo) {
    if (!settings.getBool(u"AutoUpdate/AskOnStartup")) return;
    settings.setBool(u"AutoUpdate/AskOnStartup", false);
    settings.setBool(u"AutoUpdate/Presets", askYesNo());
}

bool presetCheckDue(fennet::EConfig& settings, int64_t now) {
    return due(settings, u"AutoUpdate/Presets", u"Session/LastPresetsCheck", now);
}

bool versionCheckDue(fennet::EConfig& settings, int64_t now) {
    return due(settings, u"AutoUpdate/RavluneVersion", u"Session/LastVersionCheck", now);
}

} // namespace UI
