#pragma once
// Running a shell command and collecting what it prints. Any thread; blocks until the command ends.
// The command line is the caller's: quote every path in it.

#include <string>

namespace testsupport {

struct CommandRun {
    int exitCode = -1;  // -1 when it could not start or was ended by a signal
    std::string output; // standard output only
};

CommandRun runCommand(const std::string& command);

} // namespace testsupport
