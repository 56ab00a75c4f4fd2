#include "player/audio/ProxyUrl.h"

#include <string_view>

namespace Player {

namespace {

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return out;
}

} // namespace

std::string ffmpegProxyUrl(const std::string& proxy) {
    if (proxy.find("://") != std::string::npos) return proxy;
    const size_t at = proxy.rfind('@');
    if (at == std::string::npos) return "http://" + proxy;
    const std::string_view credentials = std::string_view(proxy).substr(0, at);
    const size_t colon = credentials.find(':');
    std::string url = "http://";
    url += percentEncoded(credentials.substr(0, colon));
    if (colon != std::string_view::npos) {
        url += ':';
        url += percentEncoded(credentials.substr(colon + 1));
    }
    url.append(proxy, at);
    return url;
}

} // namespace Player
