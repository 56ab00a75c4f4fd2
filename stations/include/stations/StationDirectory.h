#pragma once
// Client of the public community station directory (radio-browser's JSON API). Every request
// carries the program's user agent, is bounded in time and size, and goes to the directory's
// servers in turn until one gives a usable answer; the server that answered is asked first next
// time.
//
// Threads: a directory object is used by one thread at a time (a job's own thread, or the console's
// main thread); its calls block for the network. Only the cancel token of its request settings is
// touched by other threads.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fennet/EString.h"
#include "stations/BoundedRequest.h"
#include "stations/DirectoryAnswers.h"

namespace fennet {
class EConfig;
}

class StationDirectory {
public:
    // The servers to try for an address, in order (listDirectoryServers unless a test sets another).
    using ServerLister = std::function<std::vector<fennet::EString>(const fennet::EString& address)>;

    enum class SearchField { Name, Tag, Country };
    // Texts in a request are cut to this many characters once encoded, so that a request stays
    // well inside the HTTP client's 255-character target even through a proxy, which is sent the
    // whole address.
    static constexpr size_t kMaxEncodedText = 90;

    // address: the directory's address (Directory/Address), e.g. "https://all.api.radio-browser.info".
    StationDirectory(fennet::EString address, HttpRequestSettings request, ServerLister servers = {});
    // The address and request settings the program's settings give.
    StationDirectory(fennet::EConfig& settings, const fennet::EString& userAgent);

    // Each returns false with a reason for a log line when no server gave a usable answer.
    bool checkStatus(fennet::EString& reason);
    // The tags and countries with the most stations, most first.
    bool topTags(size_t limit, std::vector<DirectoryCount>& out, fennet::EString& reason);
    bool topCountries(size_t limit, std::vector<DirectoryCount>& out, fennet::EString& reason);
    // Stations having exactly this tag or country, most listened first.
    bool stationsByTag(const fennet::EString& tag, size_t limit, std::vector<DirectoryStation>& out,
                       fennet::EString& reason);
    bool stationsByCountry(const fennet::EString& country, size_t limit, std::vector<DirectoryStation>& out,
                           fennet::EString& reason);
    // Stations whose name, tag or country contains the text, most listened first. The text is cut
    // to what fits a request.
    bool search(SearchField field, const fennet::EString& text, size_t limit, std::vector<DirectoryStation>& out,
                fennet::EString& reason);

    // Once the token is cancelled every request fails at once.
    void setCancel(fennet::ECancelToken cancel) { request_.cancel = std::move(cancel); }

private:
    // path: after "/json/", query included. parse turns the body into the result and may refuse it.
    bool fetch(const std::string& path, const std::function<bool(std::string_view, fennet::EString&)>& parse,
               fennet::EString& reason);
    bool stationsWhere(const std::string& query, size_t limit, std::vector<DirectoryStation>& out,
                       fennet::EString& reason);

    fennet::EString address_;
    HttpRequestSettings request_;
    ServerLister lister_;
    std::vector<fennet::EString> servers_; // found on the first request
    size_t next_ = 0;                      // the server to ask first
};

// Query encoding of a UTF-8 text: unreserved characters kept, every other byte as %XX.
std::string percentEncode(std::string_view utf8);
