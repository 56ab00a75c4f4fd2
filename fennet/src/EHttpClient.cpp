#include "fennet/EHttpClient.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <vector>

#include "EHttpClientConnection.h"

namespace fennet {

namespace {

constexpr size_t kMaxTunnelReply = 8192;

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string proxyAuthorization(const std::string& credentials) {
    return credentials.empty() ? std::string() : "Proxy-Authorization: Basic " + credentials + "\r\n";
}

// Asks the proxy for a tunnel to the URL's host, through which TLS then runs end to end. The
// proxy's credentials go to the proxy only, never through the tunnel.
bool openTunnel(EHttpClientConnection& conn, const EHttpUrl& url, const std::string& userAgent,
                const std::string& credentials) {
    const std::string authority = url.hostHeader.toNarrow() + ":" + std::to_string(url.port);
    const std::string request = "CONNECT " + authority + " HTTP/1.0\r\nUser-Agent: " + userAgent + "\r\nHost: " +
                                authority + "\r\n" + proxyAuthorization(credentials) + "\r\n";
    if (request.size() > static_cast<size_t>(EHttpClient::kMaxRequestLength) || !conn.sendAll(request.data(), request.size()))
        return false;
    // Byte by byte, so nothing of the TLS stream that follows the reply is consumed here.
    std::string reply;
    while (reply.size() < kMaxTunnelReply && (reply.size() < 4 || reply.compare(reply.size() - 4, 4, "\r\n\r\n") != 0)) {
        uint8_t byte;
        if (conn.receive(&byte, 1) != 1) return false;
        reply.push_back(static_cast<char>(byte));
    }
    return reply.size() > 12 && reply.compare(0, 7, "HTTP/1.") == 0 && reply.compare(8, 4, " 200") == 0 &&
           (reply[12] == ' ' || reply[12] == '\r');
}

} // namespace

EHttpClient::EHttpClient(const EString& userAgent, const EString& proxy, int proxyPort)
    : userAgent_(userAgent.toNarrow()), proxyPort_(proxyPort) {
    // A host name holds no "@", so the credentials end at the last one: a password may hold "@".
    const size_t at = proxy.str().rfind(u'@');
    if (at != std::u16string::npos) {
        credentials_ = base64(proxy.substr(0, static_cast<int>(at)).toNarrow());
        proxyHost_ = proxy.substr(static_cast<int>(at) + 1);
    } else {
        proxyHost_ = proxy;
    }
}

EHttpClient::~EHttpClient() = default;

void EHttpClient::setTimeouts(int connectMs, int receiveMs) {
    connectTimeoutMs_ = connectMs;
    receiveTimeoutMs_ = receiveMs;
}

void EHttpClient::setMaxResponseSize(size_t bytes) { maxResponseSize_ = bytes; }

void EHttpClient::setCancel(ECancelToken cancel) { cancel_ = std::move(cancel); }

void EHttpClient::setDeadline(int ms) { deadlineMs_ = ms; }

void EHttpClient::setHeadCheck(HeadCheck check) { headCheck_ = std::move(check); }

void EHttpClient::setCaFile(const EString& path) { caFile_ = path.toNarrow(); }

bool EHttpClient::get(const EString& url, EBuffer& response, bool acceptCompression) {
    deadline_ = deadlineMs_ > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs_)
                                : std::chrono::steady_clock::time_point::max();
    const bool ok = fetch(url, response, acceptCompression, kMaxRedirects);
    if (ending_ == Ending::Failed && std::chrono::steady_clock::now() >= deadline_) ending_ = Ending::Deadline;
    return ok;
}

bool EHttpClient::download(const EString& url, const EString& path, bool acceptCompression) {
    EBuffer body;
    return get(url, body, acceptCompression) && body.saveFile(path);
}

bool EHttpClient::fetch(const EString& url, EBuffer& response, bool acceptCompression, int redirectsLeft) {
    ending_ = Ending::Failed;
    if (cancel_.isCancelled()) return false;
    EHttpUrl u;
    if (!parseHttpUrl(url, u)) return false;
    const bool viaProxy = !proxyHost_.isEmpty();
    const bool tunnel = viaProxy && u.tls;
    // A plain proxy gets the whole URL; through a tunnel the origin server gets its path.
    const EString target = viaProxy && !tunnel ? url : u.path;
    if (target.length() > kMaxTargetLength) return false;
    const std::string request = "GET " + target.toNarrow() + " HTTP/1.0\r\nUser-Agent: " + userAgent_ +
                                "\r\nHost: " + u.hostHeader.toNarrow() + "\r\n" +
                                proxyAuthorization(tunnel ? std::string() : credentials_) +
                                (acceptCompression ? "Accept-Encoding: deflate,gzip\r\n" : "") + "\r\n";
    if (request.size() > static_cast<size_t>(kMaxRequestLength)) return false;

    const int port = viaProxy ? proxyPort_ : u.port;
    if (port < 1 || port > 65535) return false;
    EHttpClientConnection conn(connectTimeoutMs_, receiveTimeoutMs_, cancel_);
    conn.setDeadline(deadline_);
    if (!conn.connect((viaProxy ? proxyHost_ : u.host).toNarrow(), port)) return false;
    if (tunnel && !openTunnel(conn, u, userAgent_, credentials_)) return false;
    if (u.tls && !conn.startTls(u.host.toNarrow(), caFile_)) return false;

    response.clear();
    if (!conn.sendAll(request.data(), request.size())) return false;
    if (!receiveResponse(conn, response)) return false;
    conn.close();
    ending_ = Ending::Complete;

    EString next;
    switch (takeHttpReply(u, response, next)) {
    case EHttpReplyInfo::Success:
        lastUrl_ = url;
        return true;
    case EHttpReplyInfo::Redirect:
        return redirectsLeft > 0 && fetch(next, response, acceptCompression, redirectsLeft - 1);
    case EHttpReplyInfo::Failure:
        break;
    }
    return false;
}

bool EHttpClient::receiveResponse(EHttpClientConnection& conn, EBuffer& response) {
    constexpr std::string_view kHeadEnd = "\r\n\r\n";
    size_t headEnd = std::string_view::npos; // offset of the blank line once it has arrived
    bool checking = static_cast<bool>(headCheck_);
    auto bodyOnly = [&] {
        if (headEnd == std::string_view::npos)
            headEnd = std::string_view(reinterpret_cast<const char*>(response.data()), response.size()).find(kHeadEnd);
        if (headEnd != std::string_view::npos) response.removeFront(headEnd + kHeadEnd.size());
        else response.clear();
    };
    std::vector<uint8_t> block(kReceiveBlock);
    while (true) {
        long n = conn.receive(block.data(), block.size());
        if (n == 0) return true;
        // A time-out or a reset loses part of the response: never pass that off as complete.
        if (n < 0) return false;
        if (response.size() + static_cast<size_t>(n) > maxResponseSize_) {
            bodyOnly();
            ending_ = Ending::TooLarge;
            return false;
        }
        const size_t before = response.size();
        if (!response.append(block.data(), static_cast<size_t>(n))) return false;
        if (!checking) continue;
        const std::string_view all(reinterpret_cast<const char*>(response.data()), response.size());
        if (headEnd == std::string_view::npos) headEnd = all.find(kHeadEnd, before < 3 ? 0 : before - 3);
        if (headEnd == std::string_view::npos) continue;
        switch (headCheck_(all.substr(0, headEnd), all.substr(headEnd + kHeadEnd.size()))) {
        case HeadVerdict::Undecided: break;
        case HeadVerdict::Take: checking = false; break;
        case HeadVerdict::Refuse:
            bodyOnly();
            ending_ = Ending::HeadRefused;
            return false;
        }
    }
}

} // namespace fennet
