// URL split of the HTTP client.

#include "fennet/EConfig.h"
#include "fennet/EHttpClient.h"

namespace fennet {

namespace {

constexpr int kMaxHostLength = 255;

bool hasControlCharacters(const EString& text) {
    for (int i = 0; i < text.length(); ++i)
        if (text[i] < 0x20 || text[i] == 0x7f) return true;
    return false;
}

} // namespace

bool parseHttpUrl(const EString& url, EHttpUrl& out) {
    if (hasControlCharacters(url)) return false;
    EHttpUrl u;
    int start;
    if (url.startsWith(u"http://")) {
        start = 7;
    } else if (url.startsWith(u"https://")) {
        u.tls = true;
        start = 8;
    } else {
        return false;
    }

    int hostEnd; // index just past the host as written
    if (start < url.length() && url[start] == u'[') {
        // An IPv6 literal; without brackets its colons would end the host.
        int close = url.find(u"]", start);
        if (close < 0) return false;
        u.host = url.substr(start + 1, close - start - 1);
        u.hostHeader = url.substr(start, close - start + 1);
        hostEnd = close + 1;
        if (hostEnd < url.length() && url[hostEnd] != u':' && url[hostEnd] != u'/') return false;
    } else {
        hostEnd = url.findFirstOf(u"/:", start);
        if (hostEnd < 0) hostEnd = url.length();
        u.host = url.substr(start, hostEnd - start);
        u.hostHeader = u.host;
    }
    if (u.host.isEmpty() || u.host.length() > kMaxHostLength) return false;

    if (hostEnd < url.length() && url[hostEnd] == u':')
        u.port = EConfig::parseInt(url.substr(hostEnd + 1));
    else
        u.port = u.tls ? 443 : 80;
    if (u.port < 1 || u.port > 65535) return false;

    int pathStart = url.find(u"/", hostEnd);
    u.path = pathStart < 0 ? EString(u"/") : url.substr(pathStart);
    u.origin = pathStart < 0 ? url : url.substr(0, pathStart);
    out = std::move(u);
    return true;
}

} // namespace fennet
