#include "recorder/RecordingNamer.h"

#include <sys/stat.h>

namespace {

bool pathExists(const fennet::EString& path) {
    struct stat st;
    return ::lstat(path.toNarrow().c_str(), &st) == 0;
}

} // namespace

void RecordingNamer::setFolder(const fennet::EString& folder) {
    folder_ = folder;
    folder_.replaceChar(u'\\', u'/');
    folder_.trimRight(u"/");
    folder_ += u'/';
}

fennet::EString RecordingNamer::sanitise(const fennet::EString& title) {
    std::u16string text = title.substr(0, kMaxTitle).str();
    for (char16_t& c : text) {
        if (c < 32 || c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' || c == u'>' ||
            c == u'?' || c == u'\\' || c == u'|')
            c = u'_';
    }
    return fennet::EString(std::move(text));
}

fennet::EString RecordingNamer::expandNames(const fennet::EString& station, const fennet::EString& track) const {
    fennet::EString name = pattern_;
    const fennet::EString stationName = sanitise(station);
    name.replaceAll(u"%station%", stationName);
    name.replaceAll(u"%title%", stationName);
    const fennet::EString trackName = track.isEmpty() ? fennet::EString(u"untitled") : sanitise(track);
    name.replaceAll(u"%songname%", trackName);
    name.replaceAll(u"%track%", trackName);
    return name;
}

fennet::EString RecordingNamer::formatTime(const fennet::EString& text, const std::tm& local) {
    const std::string format = text.toNarrow();
    char buffer[260];
    // An empty result, a result that does not fit and a format strftime rejects all give "".
    const size_t length = format.empty() ? 0 : std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    return fennet::EString::fromNarrow(std::string_view(buffer, length));
}

fennet::EString RecordingNamer::expandTimes(const fennet::EString& name, std::time_t now) const {
    std::tm local{};
    localtime_r(&now, &local);
    fennet::EString expanded = name;
    expanded.replaceAll(u"%unix%", fennet::EString::fromInt(static_cast<int32_t>(static_cast<uint32_t>(now))));
    if (expanded.find(u"%time%") >= 0) expanded.replaceAll(u"%time%", formatTime(timeFormat_, local));
    if (expanded.find(u"%date%") >= 0) expanded.replaceAll(u"%date%", formatTime(dateFormat_, local));
    return expanded;
}

fennet::EString RecordingNamer::safeComponents(const fennet::EString& name) const {
    // Room for " [n]" and the extension after the last component.
    const size_t suffix = 12 + extension_.toNarrow().size();
    const std::vector<fennet::EString> parts = name.split(u"/");
    fennet::EString safe;
    for (size_t i = 0; i < parts.size(); ++i) {
        fennet::EString part = parts[i];
        // "." and ".." would lead out of the recording folder.
        if (part == fennet::EString(u".")) part = u"_";
        else if (part == fennet::EString(u"..")) part = u"__";
        const bool last = i + 1 == parts.size();
        part = part.fittedToNarrow(last ? kMaxComponent - suffix : kMaxComponent);
        if (i > 0) safe += u'/';
        safe += part;
    }
    return safe;
}

fennet::EString RecordingNamer::buildFileName(const fennet::EString& station, const fennet::EString& track,
                                              std::time_t now) const {
    fennet::EString name = expandTimes(expandNames(station, track), now);
    name.replaceChar(u'\\', u'/');
    const int room = kMaxPath - folder_.length();
    name = name.substr(0, room > 0 ? room : 0);
    name.trim(u" \t\r\n");
    name = safeComponents(name);
    fennet::EString path = fennet::EString::format(u"%s%s.%s", folder_, name, extension_);
    for (int n = 1; pathExists(path); ++n)
        path = fennet::EString::format(u"%s%s [%d].%s", folder_, name, n, extension_);
    return path;
}
