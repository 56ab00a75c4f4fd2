#include "stations/StationDirectory.h"

#include "fennet/EConfig.h"
#include "stations/DirectoryServers.h"

using fennet::EString;

namespace {

std::string withoutTrailingSlash(const EString& server) {
    std::string s = server.toUtf8();
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The encoded text, cut at a whole character (UTF-8 sequence) so that it fits.
std::string encodedQueryText(const EString& text) {
    const std::string utf8 = text.trimmed().toUtf8();
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t end = i + 1;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
        const std::string piece = percentEncode(std::string_view(utf8).substr(i, end - i));
        if (out.size() + piece.size() > StationDirectory::kMaxEncodedText) break;
        out += piece;
        i = end;
    }
    return out;
}

std::string listQuery(size_t limit) {
    return "order=stationcount&reverse=true&hidebroken=true&limit=" + std::to_string(limit);
}

} // namespace

std::string percentEncode(std::string_view utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

StationDirectory::StationDirectory(EString address, HttpRequestSettings request, ServerLister servers)
    : address_(std::move(address)), request_(std::move(request)),
      lister_(servers ? std::move(servers) : ServerLister(listDirectoryServers)) {}

StationDirectory::StationDirectory(fennet::EConfig& settings, const EString& userAgent)
    : StationDirectory(settings.getString(u"Directory/Address").trimmed(), httpRequestSettings(settings, userAgent)) {}

bool StationDirectory::fetch(const std::string& path,
                             const std::function<bool(std::string_view, EString&)>& parse, EString& reason) {
    if (servers_.empty()) {
        servers_ = lister_(address_);
        next_ = 0;
    }
    if (servers_.empty()) {
        reason = u"the station directory's address \"" + address_ + u"\" is not an http(s) address";
        return false;
    }
    EString failures;
    for (size_t tried = 0; tried < servers_.size(); ++tried) {
        const size_t index = (next_ + tried) % servers_.size();
        const std::string server = withoutTrailingSlash(servers_[index]);
        fennet::EBuffer body;
        EString why;
        if (boundedGet(request_, EString::fromUtf8(server + "/json/" + path), false, body, why) &&
            parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), why)) {
            next_ = index;
            return true;
        }
        if (!failures.isEmpty()) failures += u"; ";
        failures += EString::fromUtf8(server) + u": " + why;
        if (request_.cancel.isCancelled()) break;
    }
    reason = failures;
    return false;
}

bool StationDirectory::checkStatus(EString& reason) { return fetch("stats", parseDirectoryStats, reason); }

bool StationDirectory::topTags(size_t limit, std::vector<DirectoryCount>& out, EString& reason) {
    return fetch("tags?" + listQuery(limit),
                 [&](std::string_view body, EString& why) { return parseDirectoryCounts(body, limit, out, why); },
                 reason);
}

bool StationDirectory::topCountries(size_t limit, std::vector<DirectoryCount>& out, EString& reason) {
    return fetch("countries?" + listQuery(limit),
                 [&](std::string_view body, EString& why) { return parseDirectoryCounts(body, limit, out, why); },
                 reason);
}

bool StationDirectory::stationsWhere(const std::string& query, size_t limit, std::vector<DirectoryStation>& out,
                                     EString& reason) {
    const std::string path = "stations/search?" + query +
                             "&order=clickcount&reverse=true&hidebroken=true&limit=" + std::to_string(limit);
    return fetch(path,
                 [&](std::string_view body, EString& why) { return parseDirectoryStations(body, limit, out, why); },
                 reason);
}

bool StationDirectory::stationsByTag(const EString& tag, size_t limit, std::vector<DirectoryStation>& out,
                                     EString& reason) {
    return stationsWhere("tag=" + encodedQueryText(tag) + "&tagExact=true", limit, out, reason);
}

bool StationDirectory::stationsByCountry(const EString& country, size_t limit, std::vector<DirectoryStation>& out,
                                         EString& reason) {
    return stationsWhere("country=" + encodedQueryText(country) + "&countryExact=true", limit, out, reason);
}

bool StationDirectory::search(SearchField field, const EString& text, size_t limit,
                              std::vector<DirectoryStation>& out, EString& reason) {
    const char* key = field == SearchField::Tag ? "tag=" : field == SearchField::Country ? "country=" : "name=";
    return stationsWhere(key + encodedQueryText(text), limit, out, reason);
}
