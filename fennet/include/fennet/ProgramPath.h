#pragma once
#include <string>
#include <vector>

#include "fennet/EString.h"

namespace fennet {

// Where the program's files live. A portable copy (such as the build tree) keeps everything in the
// folder of its executable. An installed program (its executable in <prefix>/bin with
// <prefix>/share/ravlune beside it) writes into the user's configuration folder
// ($XDG_CONFIG_HOME/ravlune, else ~/.config/ravlune) and reads what it ships from
// <prefix>/share/ravlune as well. RAVLUNE_HOME, when set, is both folders.
struct ProgramFolders {
    EString writable; // settings, favourites, presets; with a trailing separator
    EString shipped;  // language files and the like; the same as writable for a portable copy
    EString prefix;   // "<prefix>/" when installed, else empty
};

// The folders of a program whose executable lies in `executableFolder` (RAVLUNE_HOME aside). For
// an installed layout the configuration folder is made (mode 0700) when missing.
ProgramFolders programFoldersFor(const EString& executableFolder);

// $XDG_CONFIG_HOME/ravlune/ (an absolute XDG_CONFIG_HOME only), else $HOME/.config/ravlune/; made
// with mode 0700 (and its parent too) when missing.
EString userConfigFolder();

// The folder the program writes into, with a trailing separator (see ProgramFolders).
EString programFolder();

// A relative path (with "\" or "/" as separators) is joined to the program folder; an absolute one
// is kept. A result naming an existing folder gets a trailing separator. A result longer than the
// platform's path limit is empty (callers then fail to open it, as with any missing file).
EString resolveProgramPath(const EString& path);

// For files the program reads but may not have written: the program folder's file when it exists,
// else the shipped folder's when that exists, else the program folder's (as resolveProgramPath).
EString resolveShippedPath(const EString& path);

// The folder of that relative name in the program folder and, when installed, in the shipped
// folder too, each with a trailing separator: the program folder first.
std::vector<EString> shippedFolders(const EString& folder);

// "<prefix>/" when the program runs installed (its folder is <prefix>/bin with <prefix>/share/ravlune
// beside it) and RAVLUNE_HOME is not set; empty for a portable copy such as the build tree.
EString installPrefix();

// Names of the regular files (links followed) in `folder` that match the fnmatch pattern, sorted
// bytewise: directory order is arbitrary on Linux, and lists shown to users should be stable.
// Empty when the folder cannot be read.
std::vector<std::string> matchingFiles(const std::string& folder, const char* pattern);

} // namespace fennet
