#include "stations/PresetUpdater.h"

#include <unistd.h>

#include "fennet/EConfig.h"
#include "fennet/ProgramPath.h"
#include "stations/PresetSource.h"
#include "stations/UpdateReportInterface.h"

using fennet::EString;

namespace UI {

PresetUpdater::PresetUpdater(fennet::EConfig& settings, fennet::EConfig& language, UpdateReportInterface& report,
                             ProgramIdentity identity, UpdateOptions options)
    : settings_(settings), language_(language), report_(report), identity_(std::move(identity)),
      options_(std::move(options)) {}

PresetUpdater::~PresetUpdater() {
    cancel_.cancel();
    waitForExit();
}

bool PresetUpdater::updatePresets(bool silent) {
    std::lock_guard<std::mutex> guard(startLock_);
    if (isRunning()) return false;
    silent_ = silent;
    token_ = cancel_.token();
    return fennet::startThread(this);
}

int PresetUpdater::run() {
    const bool silent = silent_.load();
    const EString presetFile = options_.presetFile.isEmpty() ? fennet::resolveProgramPath(u"presets.xml.gz")
                                                             : options_.presetFile;
    HttpRequestSettings request = httpRequestSettings(settings_, identity_.title);
    request.bounds = options_.bounds;
    request.cancel = token_;

    EString reason;
    const std::unique_ptr<PresetSourceInterface> source = makePresetSource(settings_, language_, request, options_, reason);
    int32_t version = 0;
    if (!source || !source->checkPresets(version, reason)) {
        if (request.cancel.isCancelled()) return 0; // the program is quitting: nobody to tell
        report_.addLogLine(EString::format(language_.getString(u"Log/Message/UpdateProblem"), reason));
        if (!silent) report_.showMessage(identity_.title, language_.getString(u"Main/Message/PresetsFailed"));
        return 0;
    }
    settings_.setInt(u"Session/LastPresetsCheck", static_cast<int32_t>(updateNow(options_)));

    // A missing file is fetched even when the numbers say it is current.
    const bool needed = ::access(presetFile.toNarrow().c_str(), F_OK) != 0 ||
                        settings_.getInt(u"Session/LastPresetsUpdate") < version;
    if (!needed) {
        if (!silent) report_.showMessage(identity_.title, language_.getString(u"Main/Message/PresetsAlready"));
        return 0;
    }
    // Stored first, so a failed fetch is not retried until the source's number grows.
    settings_.setInt(u"Session/LastPresetsUpdate", version);
    const bool ok = source->fetchPresets(presetFile, reason);
    if (!ok && request.cancel.isCancelled()) return 0;
    finish(ok, reason, silent);
    return 0;
}

void PresetUpdater::finish(bool ok, const EString& reason, bool silent) {
    if (!ok) report_.addLogLine(EString::format(language_.getString(u"Log/Message/UpdateProblem"), reason));
    const EString text = language_.getString(ok ? u"Main/Message/PresetsOk" : u"Main/Message/PresetsFailed");
    report_.addLogLine(text);
    if (ok) report_.presetsReplaced();
    if (!silent) report_.showMessage(identity_.title, text);
}

} // namespace UI
