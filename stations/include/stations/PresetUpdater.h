#pragma once
// The preset update job: asks the update source whether a newer preset list exists, fetches it
// when it does, and tells the user through the report interface (message boxes only when not
// silent; the log line and the menu rebuild always).
//
// Threads: updatePresets from any thread (the window thread); the job runs on a thread of its own,
// one at a time. It reads and writes settings (the store locks itself), replaces the preset file
// and calls the report interface from that thread. The destructor cancels a running job and waits
// for it to end (at once, unless a name resolution is under way).

#include <atomic>
#include <mutex>

#include "fennet/ECancelToken.h"
#include "fennet/EThreadingTarget.h"
#include "stations/UpdateOptions.h"

namespace fennet {
class EConfig;
}

namespace UI {

class UpdateReportInterface;

class PresetUpdater : public fennet::EThreadingTarget {
public:
    // The stores and the report interface must outlive the updater.
    PresetUpdater(fennet::EConfig& settings, fennet::EConfig& language, UpdateReportInterface& report,
                  ProgramIdentity identity, UpdateOptions options = {});
    ~PresetUpdater() override;

    // Starts a check; false when one is already running (its silent flag is then left as it is).
    bool updatePresets(bool silent);
    bool isSilent() const { return silent_.load(); }

    int run() override;

private:
    void finish(bool ok, const fennet::EString& reason, bool silent);

    fennet::EConfig& settings_;
    fennet::EConfig& language_;
    UpdateReportInterface& report_;
    const ProgramIdentity identity_;
    const UpdateOptions options_;
    std::mutex startLock_;           // one start at a time, so flag and token belong to the run it starts
    std::atomic<bool> silent_{true};
    fennet::ECancelSource cancel_;   // cancelled by the destructor
    fennet::ECancelToken token_;     // the run's, taken when it is started (a later one could be fresh)
};

} // namespace UI
