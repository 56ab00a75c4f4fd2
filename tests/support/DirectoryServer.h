#pragma once
// A local stand-in for the community station directory's JSON API (the subset this program uses):
// /json/stats, /json/tags, /json/countries and /json/stations/search with its name, tag, country,
// exact, order=clickcount, reverse and limit parameters, answered from stations a test adds.
// Any answer can be replaced by a scripted one to play a broken or hostile mirror.
//
// Threads: requests are served on the server's connection threads; every method may be called
// from any thread (one internal lock, never held while answering).

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/TestHttpServer.h"

namespace testsupport {

struct DirectoryEntry {
    std::string id;
    std::string name;
    std::string url;
    std::string urlResolved;
    std::string homepage;
    std::vector<std::string> tags;
    std::string country;
    std::string codec = "MP3";
    int bitrate = 128;
    long long clicks = 0;
};

class DirectoryServer {
public:
    DirectoryServer();   // started on 127.0.0.1; a failure fails the running test
    ~DirectoryServer() = default;

    void add(DirectoryEntry entry);
    // count stations "<prefix> n" (n from 1) with ids, addresses and falling click counts; each
    // has the given tags and country.
    void addMany(const std::string& prefix, int count, const std::vector<std::string>& tags, const std::string& country);

    // Every request whose path (the target before "?") is path gets this answer instead.
    void override(const std::string& path, ScriptedResponse response);
    void clearOverrides();

    std::string address() const { return server_.baseUrl(); }
    TestHttpServer& http() { return server_; }
    // Targets received, in order.
    std::vector<std::string> targets() const;

    // A station id made from a number: "00000000-0000-0000-0000-00000000000n".
    static std::string idOf(int n);

private:
    void serve(HttpConnection& conn, const HttpRequest& request);
    std::string answerFor(const std::string& path, const std::map<std::string, std::string>& query) const;

    mutable std::mutex lock_;
    std::vector<DirectoryEntry> entries_;
    std::map<std::string, ScriptedResponse> overrides_;
    int nextId_ = 1;
    TestHttpServer server_;
};

} // namespace testsupport
