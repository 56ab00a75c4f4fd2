// CPU time and peak memory of playing one minute of a 128 kbit/s MP3 station (paced like a live
// server, with ICY titles, served from a child process) through the whole engine into SDL's disk
// driver, next to `ffmpeg -f null` decoding the same bytes. Prints a table; the goal is a ratio of at most 1.5.
//
//   bench_engine [seconds]     (default 60)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "meta/MetaManager.h"
#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "player/audio/SdlAudioOutput.h"
#include "support/IcyStream.h"
#include "support/TestHttpServer.h"

namespace {

struct Usage {
    double cpuSeconds = 0;
    long peakKib = 0;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

Usage selfUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_maxrss};
}

// Runs a command, returning its own CPU time and peak memory.
bool runMeasured(const std::vector<std::string>& argv, Usage& usage) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    usage = {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_maxrss};
    return true;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Waits without polling: a wake-up every few milliseconds would be counted as the engine's CPU.
class StateWaiter : public Player::StateObserver {
public:
    void onStateChanged(Player::State state) override {
        std::lock_guard guard(lock_);
        if (state == Player::Stopped) stopped_ = true;
        if (state == Player::Buffering) ++stalls_;
        changed_.notify_all();
    }
    void waitUntilStopped() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return stopped_; });
    }
    int stalls() {
        std::lock_guard guard(lock_);
        return stalls_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopped_ = false;
    int stalls_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int length = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    char folderTemplate[] = "/tmp/ravlune-bench-XXXXXX";
    const char* folderMade = mkdtemp(folderTemplate);
    if (folderMade == nullptr) return 1;
    const std::string folder = folderMade;
    const std::string mp3 = folder + "/station.mp3";
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=" + std::to_string(length) +
                             " -f lavfi -i anoisesrc=amplitude=0.1:duration=" + std::to_string(length) +
                             " -filter_complex amix=inputs=2 -ac 2 -ar 44100 -b:a 128k '" + mp3 + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_engine: could not make the test stream with ffmpeg\n");
        return 1;
    }

    // The server runs in a child process so that its CPU time is not counted as the engine's.
    int portPipe[2], donePipe[2];
    if (pipe(portPipe) != 0 || pipe(donePipe) != 0) return 1;
    const pid_t serverPid = fork();
    if (serverPid < 0) return 1;
    if (serverPid == 0) {
        close(donePipe[1]);
        close(portPipe[0]);
        testsupport::IcyStreamOptions icy;
        icy.audio = readFile(mp3);
        icy.metaint = 16000;
        for (size_t block = 1; block * icy.metaint < icy.audio.size(); block += 10) icy.titles[block] = "Track " + std::to_string(block);
        icy.headers = {"icy-name: Bench Radio", "icy-br: 128"};
        icy.burstBytes = 65536;     // like Icecast's default burst
        icy.bytesPerSecond = 16000; // then real time
        testsupport::TestHttpServer server;
        int port = server.start() ? server.port() : 0;
        testsupport::serveIcyStream(server, "/live", icy);
        if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
        char done;
        if (read(donePipe[0], &done, 1) < 0) _exit(1); // until the parent closes its end
        server.stop();
        _exit(0);
    }
    close(donePipe[0]);
    int port = 0;
    if (read(portPipe[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "bench_engine: the stream server did not start\n");
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/live";

    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    const Usage before = selfUsage();
    const auto started = std::chrono::steady_clock::now();
    MetaManager meta;
    StateWaiter waiter;
    int32_t result;
    {
        Player::AudioAdapter adapter(std::make_unique<Player::SdlAudioOutput>(),
                                     [] { return std::make_unique<Player::FfmpegStreamSource>(); }, meta, nullptr);
        adapter.StateView::addObserver(&waiter);
        if (!adapter.init()) return 1;
        result = adapter.play(fennet::EString::fromUtf8(url));
        if (result == Player::PlayResult::Ok) waiter.waitUntilStopped();
        adapter.shutdown();
        adapter.StateView::removeObserver(&waiter);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Usage after = selfUsage();
    close(donePipe[1]);
    waitpid(serverPid, nullptr, 0);
    if (result != Player::PlayResult::Ok) {
        std::fprintf(stderr, "bench_engine: play failed with %d\n", result);
        return 1;
    }

    Usage reference;
    if (!runMeasured({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "mp3", "-i", mp3, "-f", "null", "-"}, reference)) {
        std::fprintf(stderr, "bench_engine: ffmpeg -f null failed\n");
        return 1;
    }
    std::system(("rm -rf '" + folder + "'").c_str());

    const double engineCpu = after.cpuSeconds - before.cpuSeconds;
    std::printf("Playing %d s of a 128 kbit/s MP3 station (ICY, paced) through SDL's disk driver\n", length);
    std::printf("%-28s %12s %14s\n", "", "CPU seconds", "peak RSS (MiB)");
    std::printf("%-28s %12.3f %14.1f\n", "ravlune engine", engineCpu, static_cast<double>(after.peakKib) / 1024.0);
    std::printf("%-28s %12.3f %14.1f\n", "ffmpeg -f null (same bytes)", reference.cpuSeconds, static_cast<double>(reference.peakKib) / 1024.0);
    std::printf("%-28s %12.2f %14.2f\n", "ratio (goal <= 1.5)", reference.cpuSeconds > 0 ? engineCpu / reference.cpuSeconds : 0.0,
                reference.peakKib > 0 ? static_cast<double>(after.peakKib) / static_cast<double>(reference.peakKib) : 0.0);
    std::printf("wall time %.1f s, stalls %d; the station is served by a separate process\n", wall, waiter.stalls());
    return 0;
}
