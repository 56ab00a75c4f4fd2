#pragma once
// A real icecast2 on a free 127.0.0.1 port with a generated configuration in its own temporary
// folder, and an ffmpeg source client feeding it a generated MP3 stream whose in-stream title the
// test sets through Icecast's admin interface. Both stop their processes when destroyed; the
// processes also die with the test process.
//
// Threads: every call may come from any one test thread; the objects are not shared between threads.
// Calls block (they start processes and wait for them, never longer than the stated time-outs).

#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

#include "TempFolder.h"

namespace testsupport {

// A child process started with fork/exec, its output sent to a log file.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // argv[0] is looked up in PATH. With dropToNobody and a root caller the child runs as the
    // user nobody (icecast2 refuses to run as root).
    bool start(const std::vector<std::string>& argv, const std::string& logPath, bool dropToNobody = false);
    bool running();
    // SIGTERM, then SIGKILL after a grace period; reaps the child.
    void stop();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Result of a one-shot HTTP/1.0 request on 127.0.0.1: status 0 when nothing answered.
struct HttpReply {
    int status = 0;
    std::string head; // status line and headers
    std::string body;
};
// Reads the head and at most maxBody bytes of the body, waiting at most timeoutMs in all.
HttpReply httpGet(int port, const std::string& path, const std::string& extraHeaders = {},
                  size_t maxBody = 1 << 20, int timeoutMs = 5000);
// A port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();
// Percent-encoding of everything but unreserved characters.
std::string urlEncode(const std::string& text);

class IcecastServer {
public:
    IcecastServer() = default;
    IcecastServer(const IcecastServer&) = delete;
    IcecastServer& operator=(const IcecastServer&) = delete;
    ~IcecastServer();

    // Writes the configuration and starts icecast2; true once it accepts connections (20 s at most).
    // On failure `error` says why (the server's error log is kept in folder()).
    bool start(std::string* error = nullptr);
    void stop();

    int port() const { return port_; }
    const std::string& folder() const;
    std::string url(const std::string& mount) const;
    static const char* sourcePassword() { return "ravsource"; }

    // Sets the in-stream title (StreamTitle) of a mount through /admin/metadata.
    bool setTitle(const std::string& mount, const std::string& title);
    // True when the mount has a source connected.
    bool mountUp(const std::string& mount);

private:
    ChildProcess process_;
    std::optional<TempDir> folder_; // while started; RAVLUNE_KEEP_ICECAST keeps it after
    int port_ = 0;
};

struct IcecastSourceOptions {
    std::string mount = "/live.mp3";
    std::string stationName = "Ravlune Test Radio";
    std::string stationUrl = "http://radio.example/";
    int bitrateKbps = 128;
    int sineHz = 440;
    // Encoder, content type and muxer of the stream: MP3 by default, e.g. "aac", "audio/aac", "adts".
    std::string encoder = "libmp3lame";
    std::string contentType = "audio/mpeg";
    std::string muxer = "mp3";
};

// ffmpeg streaming a generated sine tone, encoded in real time (MP3 unless told), to a mount of the server.
class IcecastSource {
public:
    IcecastSource(IcecastServer& server, IcecastSourceOptions options = {});
    IcecastSource(const IcecastSource&) = delete;
    IcecastSource& operator=(const IcecastSource&) = delete;
    ~IcecastSource() { stop(); }

    // True once the mount is up (20 s at most), with an initial title set when one is given.
    bool start(const std::string& initialTitle = {}, std::string* error = nullptr);
    void stop();
    bool setTitle(const std::string& title) { return server_.setTitle(options_.mount, title); }
    std::string url() const { return server_.url(options_.mount); }
    const IcecastSourceOptions& options() const { return options_; }

private:
    IcecastServer& server_;
    IcecastSourceOptions options_;
    ChildProcess process_;
};

} // namespace testsupport
