#pragma once
// The preset and version jobs of the desktop program, and how they reach the user: their boxes,
// log lines and the presets reload with the menu rebuild are posted to the main window's thread.
//
// Threads: constructed, used and destroyed on the window thread. The report calls come from the
// jobs' threads and only queue work to the window (never wait for it). The destructor cancels the
// jobs and waits for their threads; work they queued and not yet done is dropped. Destroy it
// before the window.

#include <QObject>
#include <QString>

#include <cstdint>

#include "bridge/QueuedCalls.h"
#include "stations/PresetUpdater.h"
#include "stations/RavluneUpdateNotifier.h"
#include "stations/UpdateReportInterface.h"

class RavluneCore;

namespace UI {

class DesktopDialogs;
class DesktopLauncher;
class MainWindow;

class DesktopUpdates : public QObject, public UpdateReportInterface {
    Q_OBJECT
public:
    // All given must outlive this object; options are the jobs' (tests shorten the bounds).
    DesktopUpdates(RavluneCore& core, MainWindow& window, DesktopDialogs& dialogs, DesktopLauncher& launcher,
                   UpdateOptions options = {});
    ~DesktopUpdates() override;

    // The start-up schedule, once the window exists: the preset check when it is due (silent), the
    // version check when it is enabled and due. now: seconds since 1970.
    void startUpChecks(int64_t now);
    // The File menu's "Update Presets Now" (not silent) and the schedule (silent).
    bool updatePresets(bool silent) { return presets_.updatePresets(silent); }

    // UpdateReportInterface, from the jobs' threads.
    void showMessage(const fennet::EString& caption, const fennet::EString& text) override;
    void offerDownload(const fennet::EString& caption, const fennet::EString& text,
                       const fennet::EString& address) override;
    void addLogLine(const fennet::EString& text) override;
    void presetsReplaced() override;

signals:
    // A job's log line, on the window thread, for the log window.
    void logLine(const QString& text);

private:
    RavluneCore& core_;
    MainWindow& window_;
    DesktopDialogs& dialogs_;
    DesktopLauncher& launcher_;
    QueuedCalls calls_; // the jobs' reports, run on the window thread
    // Last: their threads end before anything above goes.
    PresetUpdater presets_;
    RavluneUpdateNotifier version_;
};

} // namespace UI
