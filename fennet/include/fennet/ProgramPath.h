#pragma once
#include "fennet/EString.h"

namespace fennet {

// Folder of the running program with a trailing separator: RAVLUNE_HOME when set, else the folder
// of /proc/self/exe.
EString programFolder();

// A relative path (with "\" or "/" as separators) is joined to the program folder; an absolute one
// is kept. A result naming an existing folder gets a trailing separator. A result longer than the
// platform's path limit is empty (callers then fail to open it, as with any missing file).
EString resolveProgramPath(const EString& path);

} // namespace fennet
