#include "DirectoryServer.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace testsupport {

namespace {

std::string decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> parseQuery(const std::string& query) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (!pair.empty()) values[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
        start = end + 1;
    }
    return values;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool matches(const std::string& value, const std::string& wanted, bool exact) {
    return exact ? lower(value) == lower(wanted) : lower(value).find(lower(wanted)) != std::string::npos;
}

nlohmann::json stationJson(const DirectoryEntry& e) {
    std::string tags;
    for (const std::string& t : e.tags) tags += (tags.empty() ? "" : ",") + t;
    return {{"changeuuid", e.id},        {"stationuuid", e.id},  {"name", e.name},
            {"url", e.url},              {"url_resolved", e.urlResolved},
            {"homepage", e.homepage},    {"favicon", ""},        {"tags", tags},
            {"country", e.country},      {"countrycode", ""},    {"state", ""},
            {"language", ""},            {"votes", 0},           {"codec", e.codec},
            {"bitrate", e.bitrate},      {"hls", 0},             {"lastcheckok", 1},
            {"clickcount", e.clicks},    {"clicktrend", 0}};
}

} // namespace

DirectoryServer::DirectoryServer() {
    server_.setFallback([this](HttpConnection& conn, const HttpRequest& request) { serve(conn, request); });
    std::string error;
    if (!server_.start(nullptr, "127.0.0.1", &error)) ADD_FAILURE() << "directory fixture: " << error;
}

std::string DirectoryServer::idOf(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-0000-0000-%012d", n);
    return id;
}

void DirectoryServer::add(DirectoryEntry entry) {
    std::lock_guard<std::mutex> guard(lock_);
    if (entry.id.empty()) entry.id = idOf(nextId_++);
    entries_.push_back(std::move(entry));
}

void DirectoryServer::addMany(const std::string& prefix, int count, const std::vector<std::string>& tags,
                              const std::string& country) {
    for (int i = 1; i <= count; ++i) {
        DirectoryEntry e;
        e.name = prefix + " " + std::to_string(i);
        e.url = "http://streams.test/" + lower(prefix) + "/" + std::to_string(i) + ".pls";
        e.urlResolved = "http://streams.test/" + lower(prefix) + "/" + std::to_string(i);
        e.homepage = "https://" + lower(prefix) + ".test/" + std::to_string(i);
        e.tags = tags;
        e.country = country;
        e.clicks = 100000 - i;
        add(std::move(e));
    }
}

void DirectoryServer::override(const std::string& path, ScriptedResponse response) {
    std::lock_guard<std::mutex> guard(lock_);
    overrides_[path] = std::move(response);
}

void DirectoryServer::clearOverrides() {
    std::lock_guard<std::mutex> guard(lock_);
    overrides_.clear();
}

std::vector<std::string> DirectoryServer::targets() const {
    std::vector<std::string> out;
    for (const HttpRequest& r : server_.requests()) out.push_back(r.target);
    return out;
}

void DirectoryServer::serve(HttpConnection& conn, const HttpRequest& request) {
    const size_t q = request.target.find('?');
    const std::string path = request.target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : request.target.substr(q + 1);
    ScriptedResponse response;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = overrides_.find(path);
        if (it != overrides_.end()) {
            response = it->second;
        } else {
            const std::string body = answerFor(path, parseQuery(query));
            response = body.empty() ? ScriptedResponse::status("HTTP/1.1 404 Not Found", "no such endpoint")
                                    : ScriptedResponse::ok(body, {"Content-Type: application/json"});
            if (!body.empty()) response.statusLine = "HTTP/1.1 200 OK";
        }
    }
    TestHttpServer::answer(conn, response);
}

// Called with the lock held.
std::string DirectoryServer::answerFor(const std::string& path, const std::map<std::string, std::string>& query) const {
    const auto param = [&](const char* key) {
        const auto it = query.find(key);
        return it == query.end() ? std::string() : it->second;
    };
    const size_t limit = param("limit").empty() ? 100000 : std::stoul(param("limit"));
    if (path == "/json/stats")
        return nlohmann::json{{"supported_version", 1}, {"software_version", "fixture"}, {"status", "OK"},
                              {"stations", entries_.size()}}.dump();
    if (path == "/json/tags" || path == "/json/countries") {
        std::map<std::string, long long> counts;
        for (const DirectoryEntry& e : entries_) {
            if (path == "/json/tags") for (const std::string& t : e.tags) ++counts[t];
            else if (!e.country.empty()) ++counts[e.country];
        }
        std::vector<std::pair<std::string, long long>> sorted(counts.begin(), counts.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        nlohmann::json list = nlohmann::json::array();
        for (size_t i = 0; i < sorted.size() && i < limit; ++i)
            list.push_back({{"name", sorted[i].first}, {"stationcount", sorted[i].second}});
        return list.dump();
    }
    if (path == "/json/stations/search") {
        std::vector<const DirectoryEntry*> found;
        for (const DirectoryEntry& e : entries_) {
            if (!param("name").empty() && !matches(e.name, param("name"), param("nameExact") == "true")) continue;
            if (!param("country").empty() && !matches(e.country, param("country"), param("countryExact") == "true"))
                continue;
            if (!param("tag").empty() &&
                std::none_of(e.tags.begin(), e.tags.end(),
                             [&](const std::string& t) { return matches(t, param("tag"), param("tagExact") == "true"); }))
                continue;
            found.push_back(&e);
        }
        if (param("order") == "clickcount")
            std::stable_sort(found.begin(), found.end(), [](const DirectoryEntry* a, const DirectoryEntry* b) {
                return a->clicks < b->clicks;
            });
        if (param("reverse") == "true") std::reverse(found.begin(), found.end());
        nlohmann::json list = nlohmann::json::array();
        for (size_t i = 0; i < found.size() && i < limit; ++i) list.push_back(stationJson(*found[i]));
        return list.dump();
    }
    return {};
}

} // namespace testsupport
