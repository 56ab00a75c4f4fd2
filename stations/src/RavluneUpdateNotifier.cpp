#include "stations/RavluneUpdateNotifier.h"

#include "fennet/EConfig.h"
#include "stations/UpdateReportInterface.h"
#include "stations/VersionNumber.h"

using fennet::EString;

namespace UI {

namespace {
// A version number is a line of text; anything longer is not one.
constexpr size_t kMaxVersionAnswer = 16384;
} // namespace

RavluneUpdateNotifier::RavluneUpdateNotifier(fennet::EConfig& settings, fennet::EConfig& language,
                                             UpdateReportInterface& report, ProgramIdentity identity,
                                             UpdateOptions options)
    : settings_(settings), language_(language), report_(report), identity_(std::move(identity)),
      options_(std::move(options)) {}

RavluneUpdateNotifier::~RavluneUpdateNotifier() {
    cancel_.cancel();
    waitForExit();
}

bool RavluneUpdateNotifier::checkForNewVersion() {
    std::lock_guard<std::mutex> guard(startLock_);
    if (isRunning()) return false;
    token_ = cancel_.token();
    return fennet::startThread(this);
}

int RavluneUpdateNotifier::run() {
    const EString endpoint = settings_.getString(u"AutoUpdate/Endpoint").trimmed();
    if (!isHttpAddress(endpoint)) return 0;
    HttpRequestSettings request = httpRequestSettings(settings_, identity_.title);
    request.bounds = options_.bounds;
    request.bounds.maxBytes = std::min(request.bounds.maxBytes, kMaxVersionAnswer);
    request.cancel = token_;
    fennet::EBuffer body;
    EString reason;
    if (!boundedGet(request, endpoint + u"?check=ravluneversion", false, body, reason)) return 0;
    settings_.setInt(u"Session/LastVersionCheck", static_cast<int32_t>(updateNow(options_)));
    if (isNewerVersion(body.toText(), identity_.buildVersion))
        report_.offerDownload(identity_.title, language_.getString(u"Main/Message/NewVersion"),
                              settings_.getString(u"AutoUpdate/DownloadPage").trimmed());
    return 0;
}

} // namespace UI
