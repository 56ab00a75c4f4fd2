#include "stations/SystemProxy.h"

#include <cstdlib>
#include <string>

#include "fennet/EConfig.h"

using fennet::EString;

namespace {

EString environmentProxy() {
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return EString::fromNarrow(value).trimmed();
    }
    return {};
}

// Splits "user:password@rest" at its last "@": a password may itself hold an "@".
void splitCredentials(const EString& setting, EString& credentials, EString& rest) {
    const size_t at = setting.str().rfind(u'@');
    if (at == std::u16string::npos) {
        credentials = EString();
        rest = setting;
        return;
    }
    credentials = setting.substr(0, static_cast<int>(at) + 1);
    rest = setting.substr(static_cast<int>(at) + 1);
}

// The variables hold URLs, whose user name and password may be percent-encoded ("p%40ss").
EString percentDecoded(const EString& text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const std::string in = text.toUtf8();
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2])));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return EString::fromUtf8(out);
}

} // namespace

EString readSystemProxy() {
    EString proxy = environmentProxy();
    if (const int scheme = proxy.find(u"://"); scheme >= 0) proxy = proxy.substr(scheme + 3);
    EString credentials, hostPort;
    splitCredentials(proxy, credentials, hostPort);
    credentials = percentDecoded(credentials);
    if (const int slash = hostPort.find(u"/"); slash >= 0) hostPort = hostPort.substr(0, slash);
    if (hostPort.isEmpty()) return {};
    if (hostPort.find(u":") < 0) hostPort += u":80";
    return credentials + hostPort;
}

EString proxyHostOf(const EString& setting) {
    EString credentials, hostPort;
    splitCredentials(setting, credentials, hostPort);
    const std::vector<EString> parts = hostPort.split(u":");
    return parts.empty() ? EString() : credentials + parts[0];
}

int32_t proxyPortOf(const EString& setting) {
    EString credentials, hostPort;
    splitCredentials(setting, credentials, hostPort);
    const std::vector<EString> parts = hostPort.split(u":");
    return parts.size() == 2 ? fennet::EConfig::parseInt(parts[1]) : 0;
}

EString systemProxyHost() { return proxyHostOf(readSystemProxy()); }

int32_t systemProxyPort() { return proxyPortOf(readSystemProxy()); }

EString effectiveProxyHost(fennet::EConfig& config) {
    return config.getBool(u"General/UseSystemProxy") ? systemProxyHost() : config.getString(u"General/Proxy");
}

int32_t effectiveProxyPort(fennet::EConfig& config) {
    return config.getBool(u"General/UseSystemProxy") ? systemProxyPort() : config.getInt(u"General/ProxyPort");
}
