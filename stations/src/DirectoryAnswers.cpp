#include "stations/DirectoryAnswers.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

using fennet::EString;
using nlohmann::json;

namespace {

// Answers are arrays of flat objects; anything nested deeper is dropped while parsing, so a
// hostile document never builds a deep tree.
constexpr int kMaxDepth = 3;

bool parseJson(std::string_view text, json& out, EString& reason) {
    const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t event, json&) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        return !opens || depth < kMaxDepth;
    };
    out = json::parse(text.begin(), text.end(), limitDepth, false);
    if (out.is_discarded()) {
        reason = u"the directory's answer is not valid JSON";
        return false;
    }
    return true;
}

// Control characters removed, white space trimmed, cut to maxLength without splitting a pair.
EString cleanText(const std::string& utf8, int maxLength) {
    const EString decoded = EString::fromUtf8(utf8);
    std::u16string text;
    for (char16_t c : decoded.str())
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) text.push_back(c);
    EString cleaned = EString(text).trimmed();
    if (cleaned.length() > maxLength) {
        int cut = maxLength;
        if (cut > 0 && cleaned[cut - 1] >= 0xD800 && cleaned[cut - 1] <= 0xDBFF) --cut;
        cleaned = cleaned.substr(0, cut).trimmed();
    }
    return cleaned;
}

// An http(s) address without white space or control characters, its scheme in lower case; empty
// when the text is none.
EString webAddress(const std::string& text) {
    if (text.empty() || text.size() > static_cast<size_t>(kMaxDirectoryAddress)) return {};
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return {};
    std::string lower = text.substr(0, 8);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view scheme : {"http://", "https://"}) {
        if (lower.rfind(scheme, 0) == 0 && text.size() > scheme.size())
            return EString::fromUtf8(std::string(scheme) + text.substr(scheme.size()));
    }
    return {};
}

// The text of an optional member; empty when it is missing or not a text.
std::string optionalText(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool requiredText(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool checkArray(const json& answer, size_t maxEntries, EString& reason) {
    if (!answer.is_array()) {
        reason = u"the directory's answer is not a list";
        return false;
    }
    if (answer.size() > maxEntries) {
        reason = EString::format(u"the directory sent %llu entries where at most %llu were asked for",
                                 static_cast<unsigned long long>(answer.size()),
                                 static_cast<unsigned long long>(maxEntries));
        return false;
    }
    return true;
}

} // namespace

bool isDirectoryStationId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

bool parseDirectoryStations(std::string_view text, size_t maxEntries, std::vector<DirectoryStation>& out,
                            EString& reason) {
    json answer;
    if (!parseJson(text, answer, reason) || !checkArray(answer, maxEntries, reason)) return false;
    std::vector<DirectoryStation> stations;
    std::set<std::string> ids;
    for (const json& entry : answer) {
        std::string id, name, url;
        if (!entry.is_object() || !requiredText(entry, "stationuuid", id) || !requiredText(entry, "name", name) ||
            !requiredText(entry, "url", url)) {
            reason = u"the directory sent a station without a station id, name or address";
            return false;
        }
        const auto check = entry.find("lastcheckok");
        if (check != entry.end() && check->is_number() && check->get<double>() == 0) continue;

        DirectoryStation station;
        station.name = cleanText(name, kMaxDirectoryName);
        station.stream = webAddress(optionalText(entry, "url_resolved"));
        if (station.stream.isEmpty()) station.stream = webAddress(url);
        if (!isDirectoryStationId(id) || station.name.isEmpty() || station.name == u"-" || station.stream.isEmpty() ||
            !ids.insert(id).second)
            continue;
        station.id = EString::fromUtf8(id);
        station.homepage = webAddress(optionalText(entry, "homepage"));
        station.country = cleanText(optionalText(entry, "country"), kMaxDirectoryName);
        station.codec = cleanText(optionalText(entry, "codec"), 16);
        const auto bitrate = entry.find("bitrate");
        if (bitrate != entry.end() && bitrate->is_number())
            station.bitrate = static_cast<int32_t>(std::clamp(bitrate->get<double>(), 0.0, 100000.0));
        stations.push_back(std::move(station));
    }
    out = std::move(stations);
    return true;
}

bool parseDirectoryCounts(std::string_view text, size_t maxEntries, std::vector<DirectoryCount>& out,
                          EString& reason) {
    json answer;
    if (!parseJson(text, answer, reason) || !checkArray(answer, maxEntries, reason)) return false;
    std::vector<DirectoryCount> counts;
    for (const json& entry : answer) {
        std::string name;
        if (!entry.is_object() || !requiredText(entry, "name", name)) {
            reason = u"the directory sent a tag or country without a name";
            return false;
        }
        DirectoryCount count;
        count.name = cleanText(name, kMaxDirectoryName);
        if (count.name.isEmpty() || count.name == u"-") continue;
        const auto stations = entry.find("stationcount");
        if (stations != entry.end() && stations->is_number())
            count.stations = static_cast<int64_t>(std::clamp(stations->get<double>(), 0.0, 1e15));
        counts.push_back(std::move(count));
    }
    out = std::move(counts);
    return true;
}

bool parseDirectoryStats(std::string_view text, EString& reason) {
    json answer;
    if (!parseJson(text, answer, reason)) return false;
    const json* stations = answer.is_object() && answer.contains("stations") ? &answer["stations"] : nullptr;
    if (!stations || !stations->is_number()) {
        reason = u"the directory's status answer is not one";
        return false;
    }
    return true;
}
