#pragma once
// How the preset and version jobs reach the user; the desktop's main window implements it.
//
// Threads: every call comes from the job's own thread, with no lock of the job held. No call may
// wait for the window thread (it hands the work to it and returns): the job never waits for the
// window, and the window may be waiting for the job to end while it quits.

#include "fennet/EString.h"

namespace UI {

class UpdateReportInterface {
public:
    virtual ~UpdateReportInterface() = default;

    // An information box with an OK button, owned by the main window.
    virtual void showMessage(const fennet::EString& caption, const fennet::EString& text) = 0;
    // An information box with OK and Cancel; OK opens address in the user's web browser.
    virtual void offerDownload(const fennet::EString& caption, const fennet::EString& text,
                               const fennet::EString& address) = 0;
    // A line in the log window, in its normal colours.
    virtual void addLogLine(const fennet::EString& text) = 0;
    // The preset file has been replaced: reload the presets list and rebuild the menus, both on
    // the window thread (the list is the window thread's alone).
    virtual void presetsReplaced() = 0;
};

} // namespace UI
