#pragma once
#include <string>
#include <vector>

#include "fennet/EString.h"

namespace fennet {

// Folder of the running program with a trailing separator: RAVLUNE_HOME when set, else the folder
// of /proc/self/exe.
EString programFolder();

// A relative path (with "\" or "/" as separators) is joined to the program folder; an absolute one
// is kept. A result naming an existing folder gets a trailing separator. A result longer than the
// platform's path limit is empty (callers then fail to open it, as with any missing file).
EString resolveProgramPath(const EString& path);

// "<prefix>/" when the program runs installed (its folder is <prefix>/bin with <prefix>/share/ravlune
// beside it) and RAVLUNE_HOME is not set; empty for a portable copy such as the build tree.
EString installPrefix();

// Names of the regular files (links followed) in `folder` that match the fnmatch pattern, sorted
// bytewise: directory order is arbitrary on Linux, and lists shown to users should be stable.
// Empty when the folder cannot be read.
std::vector<std::string> matchingFiles(const std::string& folder, const char* pattern);

} // namespace fennet
