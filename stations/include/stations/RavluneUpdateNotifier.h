#pragma once
// The version check job: asks the update server for the newest program version and, when it is
// newer than this build, offers to open the download page (AutoUpdate/DownloadPage). It stays
// quiet on every failure. The station directory knows no program versions, so with the default
// endpoint there is nothing to ask and the job ends at once.
//
// Threads: checkForNewVersion from any thread; the job runs on a thread of its own, one at a time,
// and calls the report interface from it. The destructor cancels a running job and waits for it.


#include <mutex>

#include "fennet/ECancelToken.h"
#include "fennet/EThreadingTarget.h"
#include "stations/UpdateOptions.h"

namespace fennet {
class EConfig;
}

namespace UI {

class UpdateReportInterface;

class RavluneUpdateNotifier : public fennet::EThreadingTarget {
public:
    RavluneUpdateNotifier(fennet::EConfig& settings, fennet::EConfig& language, UpdateReportInterface& report,
                          ProgramIdentity identity, UpdateOptions options = {});
    ~RavluneUpdateNotifier() override;

    // False when a check is already running.
    bool checkForNewVersion();

    int run() override;

private:
    fennet::EConfig& settings_;
    fennet::EConfig& language_;
    UpdateReportInterface& report_;
    const ProgramIdentity identity_;
    const UpdateOptions options_;
    fennet::ECancelSource cancel_; // cancelled by the destructor
    fennet::ECancelToken token_;   // the run's, taken when it is started (a later one could be fresh)
    std::mutex startLock_;         // one start at a time, so the token belongs to the run it starts
};

} // namespace UI
