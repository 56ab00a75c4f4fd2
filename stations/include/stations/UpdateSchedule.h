#pragma once
// When the desktop program runs the update jobs. Any thread; the settings store locks itself.

#include <cstdint>
#include <functional>

namespace fennet {
class EConfig;
}

namespace UI {

// The first-run question: while AutoUpdate/AskOnStartup is set, it is cleared (so the question is
// asked once), askYesNo is called, and AutoUpdate/Presets takes its answer.
void askAboutUpdatesOnce(fennet::EConfig& settings, const std::function<bool()>& askYesNo);

// now: seconds since 1970. True when AutoUpdate/Presets is set and more than
// AutoUpdate/AutoUpdateDelay seconds have passed since Session/LastPresetsCheck (the stored time is
// the clock's low 32 bits, compared as such).
bool presetCheckDue(fennet::EConfig& settings, int64_t now);

// The same for the version check: AutoUpdate/RavluneVersion and Session/LastVersionCheck, with the
// same delay.
bool versionCheckDue(fennet::EConfig& settings, int64_t now);

} // namespace UI
