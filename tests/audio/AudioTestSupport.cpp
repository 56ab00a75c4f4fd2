#include "AudioTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace audiotest {

namespace {

std::mutex mediaLock;

// Left allocated on purpose: the folder's clean-up at exit runs after function statics are gone.
const std::string& processFolder() {
    static const std::string* folder = [] {
        std::string pattern = "/tmp/ravlune-audio-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        return new std::string(made ? made : "");
    }();
    return *folder;
}

struct FolderCleanup {
    ~FolderCleanup() {
        if (processFolder().empty()) return;
        std::string command = "rm -rf '" + processFolder() + "'";
        if (std::system(command.c_str()) != 0) std::perror("rm");
    }
} cleanup;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

} // namespace

std::string media(const std::string& name, const std::string& ffmpegArguments) {
    std::lock_guard guard(mediaLock);
    static std::map<std::string, std::string> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    std::string path = processFolder() + "/" + name;
    std::string command = "ffmpeg -nostdin -loglevel error -y " + ffmpegArguments + " '" + path + "'";
    if (std::system(command.c_str()) != 0) return {};
    made[name] = path;
    return path;
}

std::string freshFolder(const std::string& name) {
    static int counter = 0;
    std::lock_guard guard(mediaLock);
    std::string path = processFolder() + "/" + name + std::to_string(++counter);
    std::string command = "mkdir -p '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ffmpegDecode(const std::string& path, int rate, int channels) {
    return run("ffmpeg -loglevel error -i - < '" + path + "' -f s16le -acodec pcm_s16le -ar " + std::to_string(rate) +
               " -ac " + std::to_string(channels) + " -");
}

std::string firstDifference(const std::string& actual, const std::string& expected) {
    if (actual == expected) return {};
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) + ", first difference at byte " +
           std::to_string(at);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void EventLog::add(Entry entry) {
    {
        std::lock_guard guard(lock_);
        entries_.push_back(std::move(entry));
    }
    changed_.notify_all();
}

void EventLog::parseDecoded(const void* data, size_t length) {
    add({Entry::Decoded, 0, std::string(static_cast<const char*>(data), length)});
}

void EventLog::parseRaw(const void* data, size_t length) {
    add({Entry::Raw, 0, std::string(static_cast<const char*>(data), length)});
}

void EventLog::onStateChanged(Player::State state) { add({Entry::State, state, {}}); }

void EventLog::onAction(Player::ActionEvent event) { add({Entry::Action, event.action, event.text.toUtf8()}); }

void EventLog::metaChanged(int32_t event) { add({Entry::Meta, event, {}}); }

std::vector<EventLog::Entry> EventLog::entries() const {
    std::lock_guard guard(lock_);
    return entries_;
}

std::string EventLog::decoded() const {
    std::string all;
    for (const Entry& e : entries())
        if (e.kind == Entry::Decoded) all += e.bytes;
    return all;
}

std::string EventLog::raw() const {
    std::string all;
    for (const Entry& e : entries())
        if (e.kind == Entry::Raw) all += e.bytes;
    return all;
}

std::vector<int32_t> EventLog::states() const {
    std::vector<int32_t> states;
    for (const Entry& e : entries())
        if (e.kind == Entry::State) states.push_back(e.code);
    return states;
}

std::vector<std::pair<int32_t, std::string>> EventLog::actions() const {
    std::vector<std::pair<int32_t, std::string>> actions;
    for (const Entry& e : entries())
        if (e.kind == Entry::Action) actions.emplace_back(e.code, e.bytes);
    return actions;
}

bool EventLog::sawState(Player::State state) const {
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_)
        if (e.kind == Entry::State && e.code == state) return true;
    return false;
}

bool EventLog::waitForState(Player::State state, int timeoutMs) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Entry& e : entries_)
            if (e.kind == Entry::State && e.code == state) return true;
        return false;
    });
}

size_t CountingDsp::process(void*, size_t length, size_t) {
    std::lock_guard guard(lock_);
    bytes_ += length;
    ++calls_;
    return length;
}

size_t CountingDsp::bytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

size_t CountingDsp::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

} // namespace audiotest
