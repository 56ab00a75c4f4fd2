// Soak: a 128 kbit/s MP3 station whose titles change every one to two seconds, which drops its
// listeners every 20 to 40 s and is away once for longer than the reconnect retries, played through
// the threaded player and the real engine (silent output, real time) and recorded throughout. The
// reconnect waits are shortened to a tenth. Prints the titles sent, the files written, the files
// that hold exactly the bytes sent under their title and those within a frame of them (files are
// cut between frames), the bytes lost, and memory, threads and descriptors at the start and at
// the end.
//
//   bench_soak [seconds]     (default 600)

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/SourceList.h"
#include "player/ThreadedProxy.h"
#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "recorder/RecorderManager.h"
#include "support/IcyStream.h"
#include "support/TestHttpServer.h"
#include "support/audio/NullAudioOutput.h"

namespace {

constexpr size_t kBytesPerSecond = 16000; // 128 kbit/s
constexpr size_t kMetaint = 8192;
constexpr auto kSecond = std::chrono::milliseconds(100); // of the player's waits
constexpr int kOutageSeconds = 45;                          // of those seconds

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// 64-bit FNV-1a, so that the bench keeps a fingerprint of every title instead of its bytes.
struct Fingerprint {
    uint64_t hash = 1469598103934665603ull;
    size_t length = 0;
    void add(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<uint8_t>(data[i])) * 1099511628211ull;
        length += n;
    }
    bool operator==(const Fingerprint& other) const { return hash == other.hash && length == other.length; }
};

struct Process {
    long rssKib = 0;
    int threads = 0;
    int descriptors = 0;
};

Process sample() {
    Process p;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) p.rssKib = std::atol(line.c_str() + 6);
        if (line.rfind("Threads:", 0) == 0) p.threads = std::atoi(line.c_str() + 8);
    }
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++p.descriptors;
        closedir(dir);
        --p.descriptors; // the one opendir holds
    }
    return p;
}

// The station: what it sent under which title, and when it drops or is away.
class Station {
public:
    Station(std::string audio, int seconds) : audio_(std::move(audio)), end_(now() + std::chrono::seconds(seconds)),
                                              outageAt_(now() + std::chrono::seconds(seconds / 2)) {}

    void serve(testsupport::HttpConnection& conn) {
        {
            std::lock_guard guard(lock_);
            ++connections_;
            if (now() < awayUntil_) {
                ++refused_;
                testsupport::TestHttpServer::answer(conn, testsupport::ScriptedResponse::status("HTTP/1.0 404 Not Found"));
                return;
            }
        }
        if (!conn.write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Soak Radio\r\nicy-metaint: " +
                        std::to_string(kMetaint) + "\r\n\r\n"))
            return;
        // A connection starts with a title of its own; its first bytes belong to it.
        size_t at = 0, sinceBlock = 0, sent = 0;
        size_t blocksToTitle = 1;
        const size_t dropAfter = range(20, 40) * kBytesPerSecond;
        size_t current = newTitle();
        const auto started = now();
        while (sent < dropAfter) {
            if (now() >= end_) { // the run is over: quiet until the player stops
                while (conn.sleepFor(1000)) {}
                return;
            }
            const size_t chunk = std::min({size_t{4096}, kMetaint - sinceBlock, audio_.size() - at});
            if (!conn.write(std::string_view(audio_).substr(at, chunk))) return;
            add(current, audio_.data() + at, chunk);
            at = (at + chunk) % audio_.size();
            sinceBlock += chunk;
            sent += chunk;
            if (sinceBlock == kMetaint) {
                sinceBlock = 0;
                std::string block(1, '\0');
                if (--blocksToTitle == 0) {
                    if (sent > kMetaint) current = newTitle();
                    block = testsupport::icyBlock(testsupport::icyTitlePayload(name(current)));
                    blocksToTitle = range(2, 4); // a title every 1 to 2 s
                }
                if (!conn.write(block)) return;
            }
            std::this_thread::sleep_until(started + std::chrono::microseconds(sent * 1000000 / kBytesPerSecond));
        }
        std::lock_guard guard(lock_);
        ++drops_;
        if (!outageDone_ && now() >= outageAt_) {
            outageDone_ = true;
            awayUntil_ = now() + kOutageSeconds * kSecond;
        }
    }

    // The titles that got audio: one announced right before a drop has none and makes no file.
    std::vector<std::pair<std::string, Fingerprint>> titles() const {
        std::lock_guard guard(lock_);
        std::vector<std::pair<std::string, Fingerprint>> out;
        for (size_t i = 0; i < titles_.size(); ++i)
            if (titles_[i].length > 0) out.emplace_back(name(i), titles_[i]);
        return out;
    }
    int connections() const { std::lock_guard guard(lock_); return connections_; }
    int refused() const { std::lock_guard guard(lock_); return refused_; }
    int drops() const { std::lock_guard guard(lock_); return drops_; }

private:
    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    static std::string name(size_t index) {
        char text[32];
        std::snprintf(text, sizeof text, "Soak %04zu", index + 1);
        return text;
    }
    size_t range(size_t low, size_t high) {
        std::lock_guard guard(lock_);
        return std::uniform_int_distribution<size_t>(low, high)(random_);
    }
    size_t newTitle() {
        std::lock_guard guard(lock_);
        titles_.emplace_back();
        return titles_.size() - 1;
    }
    void add(size_t title, const char* data, size_t n) {
        std::lock_guard guard(lock_);
        titles_[title].add(data, n);
    }

    const std::string audio_;
    const std::chrono::steady_clock::time_point end_;
    const std::chrono::steady_clock::time_point outageAt_;
    mutable std::mutex lock_;
    std::mt19937 random_{18};
    std::vector<Fingerprint> titles_;
    int connections_ = 0, refused_ = 0, drops_ = 0;
    bool outageDone_ = false;
    std::chrono::steady_clock::time_point awayUntil_{};
};

// Counts what the player publishes.
class Watch : public Player::StateObserver, public Player::ActionObserver {
public:
    void onStateChanged(Player::State state) override {
        std::lock_guard guard(lock_);
        if (state == Player::Playing) ++playing_;
        if (state == Player::Stopped) stopped_ = true;
        changed_.notify_all();
    }
    void onAction(Player::ActionEvent event) override {
        std::lock_guard guard(lock_);
        if (event.action == Player::Action::Reconnecting) ++reconnects_;
        if (event.action == Player::Action::AllFailed) ++allFailed_;
    }
    bool waitForPlaying(int count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return playing_ >= count; });
    }
    void waitForStopped() {
        std::unique_lock guard(lock_);
        stopped_ = false;
        changed_.wait_for(guard, std::chrono::seconds(30), [&] { return stopped_; });
    }
    int playing() { std::lock_guard guard(lock_); return playing_; }
    int reconnects() { std::lock_guard guard(lock_); return reconnects_; }
    int allFailed() { std::lock_guard guard(lock_); return allFailed_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int playing_ = 0, reconnects_ = 0, allFailed_ = 0;
    bool stopped_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
    char folderTemplate[] = "/tmp/ravlune-soak-XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    if (made == nullptr) return 1;
    const std::string folder = made;
    const std::string tone = folder + "/tone.mp3";
    if (std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=10 -ac 2 -ar 44100 "
                     "-b:a 128k -write_xing 0 -id3v2_version 0 '" + tone + "'").c_str()) != 0) {
        std::fprintf(stderr, "bench_soak: could not make the stream with ffmpeg\n");
        return 1;
    }

    Station station(readFile(tone), seconds);
    testsupport::TestHttpServer server;
    if (!server.start()) return 1;
    server.route("/live", [&](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) { station.serve(conn); });

    fennet::EConfig settings, language;
    RavluneCore::setDefaults(settings);
    RavluneCore::setLanguageDefaults(language);
    settings.setString(u"Recording/Path", fennet::EString::fromUtf8(folder + "/rec"));
    settings.setBool(u"Recording/WriteTags", false); // the files are the stream's bytes
    MetaManager meta;
    SourceList sources(settings, core::kUserAgent);
    RecorderManager recorder(settings, meta);
    Player::PlayerManager::Setup setup;
    setup.createAdapter = [&]() -> std::unique_ptr<Player::AdapterInterface> {
        return std::make_unique<Player::AudioAdapter>(std::make_unique<Player::NullAudioOutput>(),
                                                      [] { return std::make_unique<Player::FfmpegStreamSource>(); }, meta,
                                                      &settings);
    };
    setup.settings = &settings;
    setup.language = &language;
    setup.sources = &sources;
    setup.recorderParser = &recorder;
    setup.recorderState = &recorder;
    setup.userAgent = core::kUserAgent;
    setup.second = kSecond;
    Watch watch;
    auto player = std::make_unique<Player::ThreadedProxy>(std::move(setup));
    player->StateView::addObserver(&watch);
    player->ActionView::addObserver(&watch);
    player->initialize();
    recorder.setRecording(true);
    player->playUrl(fennet::EString::fromUtf8(server.url("/live")));
    if (!watch.waitForPlaying(1)) {
        std::fprintf(stderr, "bench_soak: the station did not play\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(5)); // buffers and writers in use
    const Process start = sample();
    std::this_thread::sleep_for(std::chrono::seconds(seconds + 2)); // the station ends quiet
    const Process end = sample();
    player->stop();
    watch.waitForStopped();
    player->shutdown();
    player.reset();
    server.stop();

    // Files are cut between frames, at the frame nearest the title: a file holds its title's bytes
    // give or take half a frame at each end (a 128 kbit/s frame is 418 bytes).
    constexpr size_t kFrame = 418;
    size_t exact = 0, whole = 0, missing = 0, sentBytes = 0, writtenBytes = 0;
    for (const auto& [name, sent] : station.titles()) {
        const std::string path = folder + "/rec/Soak Radio/" + name + ".mp3";
        sentBytes += sent.length;
        if (access(path.c_str(), F_OK) != 0) {
            ++missing;
            continue;
        }
        const std::string bytes = readFile(path);
        writtenBytes += bytes.size();
        Fingerprint file;
        file.add(bytes.data(), bytes.size());
        if (file == sent) ++exact;
        if (bytes.size() + kFrame >= sent.length && bytes.size() <= sent.length + kFrame) ++whole;
    }
    const size_t lost = sentBytes > writtenBytes ? sentBytes - writtenBytes : 0;
    size_t files = 0;
    if (DIR* dir = opendir((folder + "/rec/Soak Radio").c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++files;
        closedir(dir);
    }
    const size_t titles = station.titles().size();
    std::system(("rm -rf '" + folder + "'").c_str());

    std::printf("Soak: %d s of a 128 kbit/s MP3 station, a title every 1-2 s, a drop every 20-40 s, away once for "
                "%d s (waits shortened to a tenth)\n", seconds, kOutageSeconds);
    std::printf("%-34s %10zu\n", "titles sent (with audio)", titles);
    std::printf("%-34s %10zu\n", "files written", files);
    std::printf("%-34s %10zu\n", "files exact (bytes sent for them)", exact);
    std::printf("%-34s %10zu\n", "files whole (within one frame)", whole);
    std::printf("%-34s %10zu\n", "titles without a file", missing);
    std::printf("%-34s %10zu\n", "bytes lost", lost);
    std::printf("%-34s %10d\n", "connections", station.connections());
    std::printf("%-34s %10d\n", "  refused while away", station.refused());
    std::printf("%-34s %10d\n", "drops", station.drops());
    std::printf("%-34s %10d\n", "reconnects", watch.reconnects());
    std::printf("%-34s %10d\n", "plays", watch.playing());
    std::printf("%-34s %10d\n", "gave up", watch.allFailed());
    std::printf("%-34s %10s %10s\n", "", "start", "end");
    std::printf("%-34s %10.1f %10.1f\n", "resident memory (MiB)", start.rssKib / 1024.0, end.rssKib / 1024.0);
    std::printf("%-34s %10d %10d\n", "threads", start.threads, end.threads);
    std::printf("%-34s %10d %10d\n", "file descriptors", start.descriptors, end.descriptors);
    return 0;
}
