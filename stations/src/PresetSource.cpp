#include "stations/PresetSource.h"

#include <ctime>

#include "fennet/EConfig.h"
#include "stations/DirectoryPresets.h"
#include "stations/PresetFile.h"
#include "stations/StationNode.h"

using fennet::EString;

namespace UI {

namespace {

// An update server: a version number for "?check=presets", the file for "?fetch=presets".
class EndpointPresetSource : public PresetSourceInterface {
public:
    EndpointPresetSource(EString endpoint, const HttpRequestSettings& request)
        : endpoint_(std::move(endpoint)), request_(request) {}

    bool checkPresets(int32_t& version, EString& reason) override {
        fennet::EBuffer body;
        if (!boundedGet(request_, endpoint_ + u"?check=presets", false, body, reason)) return false;
        version = fennet::EConfig::parseInt(body.toText());
        return true;
    }

    bool fetchPresets(const EString& path, EString& reason) override {
        fennet::EBuffer body;
        return boundedGet(request_, endpoint_ + u"?fetch=presets", true, body, reason) &&
               installPresetFile(body, path, reason);
    }

private:
    EString endpoint_;
    HttpRequestSettings request_;
};

class DirectoryPresetSource : public PresetSourceInterface {
public:
    DirectoryPresetSource(StationDirectory directory, EString genres, EString countries, int32_t day)
        : directory_(std::move(directory)), genres_(std::move(genres)), countries_(std::move(countries)), day_(day) {}

    // The directory has no list version of its own: a server that answers makes today's list
    // the current one.
    bool checkPresets(int32_t& version, EString& reason) override {
        if (!directory_.checkStatus(reason)) return false;
        version = day_;
        return true;
    }

    bool fetchPresets(const EString& path, EString& reason) override {
        StationNode root;
        return buildDirectoryPresets(directory_, genres_, countries_, DirectoryPresetPlan(), root, reason) &&
               writePresetFile(root, path, reason);
    }

private:
    StationDirectory directory_;
    EString genres_;
    EString countries_;
    int32_t day_;
};

} // namespace

int32_t directoryDay(int64_t secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    if (!gmtime_r(&t, &utc)) return 0;
    return (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;
}

std::unique_ptr<PresetSourceInterface> makePresetSource(fennet::EConfig& settings, fennet::EConfig& language,
                                                        const HttpRequestSettings& request,
                                                        const UpdateOptions& options, EString& reason) {
    const EString endpoint = settings.getString(u"AutoUpdate/Endpoint").trimmed();
    if (endpoint == kDirectoryEndpoint) {
        StationDirectory directory(settings.getString(u"Directory/Address").trimmed(), request, options.servers);
        return std::make_unique<DirectoryPresetSource>(std::move(directory), language.getString(u"Presets/Group/Genres"),
                                                       language.getString(u"Presets/Group/Countries"),
                                                       directoryDay(updateNow(options)));
    }
    if (isHttpAddress(endpoint)) return std::make_unique<EndpointPresetSource>(endpoint, request);
    reason = u"the update endpoint \"" + endpoint + u"\" is neither \"" + kDirectoryEndpoint +
             u"\" nor an http(s) address";
    return nullptr;
}

} // namespace UI
