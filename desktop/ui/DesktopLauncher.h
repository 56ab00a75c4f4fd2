#pragma once
// Starting other programs: web addresses and folders in the user's programs, files in the editor.
// Failures are not reported (the user sees that nothing opened). Window thread.

#include <QString>

namespace UI {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // A web address or a folder, opened with xdg-open.
    virtual void openAddress(const QString& address) = 0;
    // A command line split into words as a shell would split them, but run without a shell.
    virtual void startCommand(const QString& commandLine) = 0;
};

// The program's launcher: detached processes, so nothing waits for them.
class XdgLauncher : public DesktopLauncher {
public:
    void openAddress(const QString& address) override;
    void startCommand(const QString& commandLine) override;
};

} // namespace UI
