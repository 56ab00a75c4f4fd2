#include "meta/History.h"

#include "fennet/EConfig.h"

namespace {

fennet::EString key(int n, const char16_t* field) {
    return fennet::EString::format(u"Session/History/H%02d_%s", n, fennet::EString(field));
}

} // namespace

StationHistory::StationHistory(fennet::EConfig& settings, Sources sources, MetaManager& meta,
                               std::function<void()> saveSettings)
    : settings_(settings), sources_(std::move(sources)), meta_(meta), saveSettings_(std::move(saveSettings)) {}

std::vector<StationHistory::Entry> StationHistory::entries() const {
    fennet::ELock guard(lock_);
    return entries_;
}

void StationHistory::stationPlayed(MetaManager& meta) {
    if (meta.playStart() == 0) return;
    const Entry entry{meta.stationId(), sources_.stationAddress(), meta.stationTitle(), meta.stationUrl()};
    const auto limit = static_cast<uint32_t>(settings_.getInt(u"Session/MaxHistoryLength"));
    {
        fennet::ELock guard(lock_);
        std::erase_if(entries_, [&](const Entry& e) { return e.source == entry.source; });
        entries_.insert(entries_.begin(), entry);
        while (entries_.size() > limit) entries_.pop_back();
    }
    writeConfig(settings_);
    if (saveSettings_) saveSettings_();
}

void StationHistory::readConfig(fennet::EConfig& config) {
    Entry newest;
    {
        fennet::ELock guard(lock_);
        if (!entries_.empty()) return;
        for (int n = 0;; ++n) {
            Entry e{config.getString(key(n, u"StationId")), config.getString(key(n, u"Source")),
                    config.getString(key(n, u"Title")), config.getString(key(n, u"URL"))};
            if (e.source.isEmpty()) break;
            entries_.push_back(std::move(e));
        }
        if (entries_.empty()) return;
        newest = entries_.front();
    }
    meta_.newStation(newest.source, newest.title, newest.url);
    meta_.setStationId(newest.stationId);
    sources_.setSingle(newest.source);
}

void StationHistory::writeConfig(fennet::EConfig& config) {
    const std::vector<Entry> list = entries();
    for (size_t i = 0; i < list.size(); ++i) {
        const int n = static_cast<int>(i);
        config.setString(key(n, u"StationId"), list[i].stationId);
        config.setString(key(n, u"Source"), list[i].source);
        config.setString(key(n, u"Title"), list[i].title);
        config.setString(key(n, u"URL"), list[i].url);
    }
}
