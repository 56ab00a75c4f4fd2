#pragma once
// "Ravlune Radio v0.4.4": the window title while nothing plays, the station line's fallback and the
// messenger string's %version%.

#include <QString>

#include "bridge/QtText.h"
#include "core/ProgramInfo.h"

namespace UI {

inline QString programTitle() { return toQt(::core::kProgramName) + u' ' + toQt(::core::kProgramVersion); }

} // namespace UI
