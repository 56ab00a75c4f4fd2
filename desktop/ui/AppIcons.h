#pragma once
// The program's own icons, drawn as SVG (data/icons) and compiled in: the application icon and
// the recording icon, rendered at the usual icon sizes through Qt SVG.

#include <QIcon>

namespace UI {

QIcon applicationIcon();
QIcon recordingIcon();

} // namespace UI
