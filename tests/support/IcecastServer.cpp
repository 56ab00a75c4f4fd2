#include "IcecastServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "WaitUntil.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Each check here is a process poll or a request: no need to ask more often.
constexpr int kCheckMs = 50;

std::string base64(const std::string& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

const char* kAdminUser = "admin";
const char* kAdminPassword = "ravadmin";

// Escapes the five XML specials for values written into the configuration.
std::string xmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& logPath, bool dropToNobody) {
    stop();
    uid_t uid = 0;
    gid_t gid = 0;
    const bool drop = dropToNobody && geteuid() == 0;
    if (drop) {
        const passwd* pw = getpwnam("nobody");
        if (!pw) return false;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        setpgid(0, 0);
        if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        // Set after the user change, which would clear it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(125);
        execvp(args[0], args.data());
        _exit(127);
    }
    pid_ = pid;
    return true;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5000, kCheckMs);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

HttpReply httpGet(int port, const std::string& path, const std::string& extraHeaders, size_t maxBody, int timeoutMs) {
    HttpReply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return reply;
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: ravlune-tests\r\n" +
                                extraHeaders + "\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return reply;
    }
    std::string data;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t headEnd = std::string::npos;
    while (Clock::now() < deadline) {
        if (headEnd != std::string::npos && data.size() - headEnd - 4 >= maxBody) break;
        pollfd p{fd, POLLIN, 0};
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
        char chunk[8192];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        data.append(chunk, static_cast<size_t>(n));
        if (headEnd == std::string::npos) headEnd = data.find("\r\n\r\n");
    }
    close(fd);
    if (headEnd == std::string::npos) return reply;
    reply.head = data.substr(0, headEnd);
    reply.body = data.substr(headEnd + 4, maxBody);
    const size_t space = reply.head.find(' ');
    if (space != std::string::npos) reply.status = std::atoi(reply.head.c_str() + space + 1);
    return reply;
}

int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

std::string urlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

IcecastServer::~IcecastServer() { stop(); }

bool IcecastServer::start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        process_.stop();
        return false;
    };
    stop();
    // Directly under the temporary folder: the server may run as nobody and writes its logs here.
    const std::string& folder = folder_.emplace("icecast").path();
    if (geteuid() == 0) {
        if (const passwd* pw = getpwnam("nobody")) {
            if (chown(folder.c_str(), pw->pw_uid, pw->pw_gid) != 0) return fail("cannot hand the folder to nobody");
        }
    }
    const char* adminRoot = std::filesystem::exists("/usr/share/icecast2/admin") ? "/usr/share/icecast2/admin"
                                                                                 : "/etc/icecast2/admin";
    const char* webRoot = std::filesystem::exists("/usr/share/icecast2/web") ? "/usr/share/icecast2/web"
                                                                             : "/etc/icecast2/web";
    // A port picked now may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeLoopbackPort();
        if (port_ == 0) return fail("no free loopback port");
        const std::string config = folder + "/icecast.xml";
        {
            std::ofstream out(config, std::ios::trunc);
            out << "<icecast>\n"
                   "  <location>test</location><admin>test@localhost</admin>\n"
                   "  <limits><clients>50</clients><sources>8</sources><queue-size>524288</queue-size>"
                   "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
                   "<source-timeout>10</source-timeout><burst-size>65535</burst-size></limits>\n"
                   "  <authentication><source-password>" << sourcePassword() << "</source-password>"
                   "<admin-user>" << kAdminUser << "</admin-user><admin-password>" << kAdminPassword
                << "</admin-password></authentication>\n"
                   "  <hostname>127.0.0.1</hostname>\n"
                   "  <listen-socket><port>" << port_ << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
                   "  <fileserve>1</fileserve>\n"
                   "  <paths><basedir>" << xmlText(folder) << "</basedir><logdir>" << xmlText(folder)
                << "</logdir><webroot>" << webRoot << "</webroot><adminroot>" << adminRoot << "</adminroot></paths>\n"
                   "  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>\n"
                   "  <security><chroot>0</chroot></security>\n"
                   "</icecast>\n";
            if (!out) return fail("cannot write " + config);
        }
        std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        if (!process_.start({"icecast2", "-c", config}, folder + "/icecast.out", true))
            return fail("cannot start icecast2");
        const bool up = waitUntil(
            [&] { return !process_.running() || httpGet(port_, "/", {}, 0, 1000).status != 0; }, 20000, kCheckMs);
        if (up && process_.running()) return true;
        process_.stop();
    }
    return fail("icecast2 did not come up; see " + folder + "/error.log and icecast.out");
}

void IcecastServer::stop() {
    process_.stop();
    if (folder_ && std::getenv("RAVLUNE_KEEP_ICECAST") != nullptr) folder_->keep();
    folder_.reset();
    port_ = 0;
}

const std::string& IcecastServer::folder() const {
    static const std::string none;
    return folder_ ? folder_->path() : none;
}

std::string IcecastServer::url(const std::string& mount) const {
    return "http://127.0.0.1:" + std::to_string(port_) + mount;
}

bool IcecastServer::setTitle(const std::string& mount, const std::string& title) {
    const std::string auth = "Authorization: Basic " + base64(std::string(kAdminUser) + ":" + kAdminPassword) + "\r\n";
    const HttpReply reply = httpGet(port_, "/admin/metadata?mount=" + urlEncode(mount) +
                                               "&mode=updinfo&charset=UTF-8&song=" + urlEncode(title), auth);
    return reply.status == 200 && reply.body.find("<return>1</return>") != std::string::npos;
}

bool IcecastServer::mountUp(const std::string& mount) {
    return httpGet(port_, mount, {}, 0, 2000).status == 200;
}

IcecastSource::IcecastSource(IcecastServer& server, IcecastSourceOptions options)
    : server_(server), options_(std::move(options)) {}

bool IcecastSource::start(const std::string& initialTitle, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        process_.stop();
        return false;
    };
    const std::string target = "icecast://source:" + std::string(IcecastServer::sourcePassword()) +
                               "@127.0.0.1:" + std::to_string(server_.port()) + options_.mount;
    const std::vector<std::string> argv = {
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi",
        "-i", "sine=frequency=" + std::to_string(options_.sineHz) + ":sample_rate=44100",
        "-ac", "2", "-c:a", options_.encoder, "-b:a", std::to_string(options_.bitrateKbps) + "k",
        "-content_type", options_.contentType, "-ice_name", options_.stationName, "-ice_url", options_.stationUrl,
        "-f", options_.muxer, target};
    if (server_.port() == 0) return fail("the server is not running");
    std::string logName = "ffmpeg" + options_.mount + ".log";
    std::replace(logName.begin(), logName.end(), '/', '_');
    if (!process_.start(argv, server_.folder() + "/" + logName))
        return fail("cannot start ffmpeg");
    if (!waitUntil([&] { return !process_.running() || server_.mountUp(options_.mount); }, 20000, kCheckMs) ||
        !process_.running())
        return fail("the source never reached the server");
    if (!initialTitle.empty() && !setTitle(initialTitle)) return fail("the server refused the title");
    return true;
}

void IcecastSource::stop() { process_.stop(); }

} // namespace testsupport
