#include "IcyStream.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <thread>

namespace testsupport {

namespace {

bool asksForMetadata(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("\r\nicy-metadata: 1") != std::string::npos || lower.find("\r\nicy-metadata:1") != std::string::npos;
}

std::string blockAt(const IcyStreamOptions& options, size_t block) {
    if (auto raw = options.rawBlocks.find(block); raw != options.rawBlocks.end()) return icyBlock(raw->second);
    if (auto title = options.titles.find(block); title != options.titles.end()) return icyBlock(icyTitlePayload(title->second));
    return std::string(1, '\0');
}

// Sends audio[from, to) with the metadata blocks that fall inside; `sent` counts audio bytes.
class Sender {
public:
    Sender(HttpConnection& conn, const IcyStreamOptions& options, bool withMeta)
        : conn_(conn), options_(options), withMeta_(withMeta && options.metaint > 0) {}

    // False once the peer has gone or the server stops.
    bool send(const char* data, size_t length) {
        while (length > 0) {
            size_t chunk = length;
            if (withMeta_) chunk = std::min(chunk, options_.metaint - sinceBlock_);
            chunk = std::min(chunk, limitLeft());
            if (chunk == 0) return false; // dropped
            if (!pace(chunk) || !conn_.write(std::string_view(data, chunk))) return false;
            data += chunk;
            length -= chunk;
            sent_ += chunk;
            sinceBlock_ += chunk;
            if (sent_ == options_.stallAt && !conn_.sleepFor(options_.stallMs)) return false;
            if (withMeta_ && sinceBlock_ == options_.metaint) {
                sinceBlock_ = 0;
                if (!conn_.write(blockAt(options_, ++blocks_))) return false;
            }
        }
        return true;
    }

private:
    size_t limitLeft() const {
        size_t limit = std::min(options_.dropAt, options_.stallAt > sent_ ? options_.stallAt : static_cast<size_t>(-1));
        return limit > sent_ ? limit - sent_ : 0;
    }

    // Keeps to bytesPerSecond after the burst, in steps of at most 4 KiB.
    bool pace(size_t& chunk) {
        if (options_.bytesPerSecond == 0 || sent_ < options_.burstBytes) {
            if (sent_ < options_.burstBytes && options_.burstBytes != static_cast<size_t>(-1))
                chunk = std::min(chunk, options_.burstBytes - sent_);
            return true;
        }
        chunk = std::min<size_t>(chunk, 4096);
        if (!started_) {
            started_ = true;
            pacedFrom_ = sent_;
            start_ = std::chrono::steady_clock::now();
        }
        auto due = start_ + std::chrono::microseconds((sent_ - pacedFrom_) * 1000000 / options_.bytesPerSecond);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count();
        return wait <= 0 || conn_.sleepFor(static_cast<int>(wait));
    }

    HttpConnection& conn_;
    const IcyStreamOptions& options_;
    bool withMeta_;
    size_t sent_ = 0;
    size_t sinceBlock_ = 0;
    size_t blocks_ = 0;
    bool started_ = false;
    size_t pacedFrom_ = 0;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

std::string icyTitlePayload(const std::string& title) { return "StreamTitle='" + title + "';"; }

std::string icyBlock(const std::string& payload) {
    std::string padded = payload.substr(0, 255 * 16);
    padded.resize((padded.size() + 15) / 16 * 16, '\0');
    return std::string(1, static_cast<char>(padded.size() / 16)) + padded;
}

std::string icyWireBytes(const IcyStreamOptions& options) {
    if (options.metaint == 0) return options.audio;
    std::string wire;
    size_t block = 0;
    for (size_t at = 0; at < options.audio.size(); at += options.metaint) {
        size_t chunk = std::min(options.metaint, options.audio.size() - at);
        wire.append(options.audio, at, chunk);
        if (chunk == options.metaint) wire += blockAt(options, ++block);
    }
    return wire;
}

HttpHandler icyStreamHandler(IcyStreamOptions options) {
    auto shared = std::make_shared<const IcyStreamOptions>(std::move(options));
    return [shared](HttpConnection& conn, const HttpRequest& request) {
        const IcyStreamOptions& o = *shared;
        const bool withMeta = o.metaint > 0 && asksForMetadata(request.head);
        std::string head = o.statusLine + "\r\nContent-Type: " + o.contentType + "\r\n";
        for (const std::string& line : o.headers) head += line + "\r\n";
        if (withMeta) head += "icy-metaint: " + std::to_string(o.metaint) + "\r\n";
        if (o.contentLength)
            head += "Content-Length: " + std::to_string(withMeta ? icyWireBytes(o).size() : o.audio.size()) + "\r\n";
        head += "\r\n";
        if (!conn.write(head)) return;
        Sender sender(conn, o, withMeta);
        do {
            if (!sender.send(o.audio.data(), o.audio.size())) break;
        } while (o.repeat);
        conn.close();
    };
}

void serveIcyStream(TestHttpServer& server, const std::string& path, IcyStreamOptions options) {
    server.route(path, icyStreamHandler(std::move(options)));
}

} // namespace testsupport
