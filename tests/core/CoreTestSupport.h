#pragma once
// Helpers for the core tests. The core is a process-wide object created once, so every test that
// needs a fresh one runs it in a forked child with its own program folder.

#include <functional>
#include <map>
#include <string>

class RavluneCore;

namespace coretest {

// What a scenario records in the child, read back by the test in the parent.
using Seen = std::map<std::string, std::string>;

struct CoreRun {
    int exitCode = -1; // the child's exit status; 128 + signal number when it was killed
    Seen seen;
};

struct CoreRunOptions {
    std::string programFolder; // RAVLUNE_HOME of the child
    std::string home;          // HOME and XDG_CONFIG_HOME=<home>/.config; empty: programFolder
    std::string workDir;       // the child's working directory; empty: unchanged
    // Leave through exit() alone, without RavluneCore::shutdown first, so that the core's exit
    // handler shuts it down.
    bool leaveThroughExit = false;
};

// Forks; the child sets up its environment, creates the core, runs the scenario, shuts the core
// down as a front end does (ravlune.xml is written then) and leaves with exit().
CoreRun runCore(const CoreRunOptions& options, const std::function<void(RavluneCore&, Seen&)>& scenario = {});

// The settings file a first run writes with the given recording folder.
std::string defaultSettingsFile(const std::string& recordingPath);

} // namespace coretest
