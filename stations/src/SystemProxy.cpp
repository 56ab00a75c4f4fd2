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

// Splits "host:port" into the host and the port's parts: the text after the host split at runs of
// ":". A bracketed IPv6 literal ("[::1]:3128") is one host, returned without its brackets, the
// form a socket connect takes; otherwise the host is the first part of the whole text so split.
void splitHostPort(const EString& hostPort, EString& host, std::vector<EString>& portParts) {
    if (hostPort.startsWith(u"[")) {
        if (const int close = hostPort.find(u"]"); close > 0) {
            host = hostPort.substr(1, close - 1);
            portParts = hostPort.substr(close + 1).split(u":");
            return;
        }
    }
    std::vector<EString> parts = hostPort.split(u":");
    host = parts.empty() ? EString() : parts[0];
    portParts.assign(parts.begin() + (parts.empty() ? 0 : 1), parts.end());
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
    EString host;
    std::vector<EString> port;
    splitHostPort(hostPort, host, port);
    if (port.empty()) hostPort += u":80";
    return credentials + hostPort;
}

EString proxyHostOf(const EString& setting) {
    EString credentials, hostPort, host;
    std::vector<EString> port;
    splitCredentials(setting, credentials, hostPort);
    splitHostPort(hostPort, host, port);
    return host.isEmpty() ? EString() : credentials + host;
}

int32_t proxyPortOf(const EString& setting) {
    EString credentials, hostPort, host;
    std::vector<EString> port;
    splitCredentials(setting, credentials, hostPort);
    splitHostPort(hostPort, host, port);
    return port.size() == 1 ? fennet::EConfig::parseInt(port[0]) : 0;
}

EString systemProxyHost() { return proxyHostOf(readSystemProxy()); }

int32_t systemProxyPort() { return proxyPortOf(readSystemProxy()); }

EString effectiveProxyHost(fennet::EConfig& config) {
    return config.getBool(u"General/UseSystemProxy") ? systemProxyHost() : config.getString(u"General/Proxy");
}

int32_t effectiveProxyPort(fennet::EConfig& config) {
    return config.getBool(u"General/UseSystemProxy") ? systemProxyPort() : config.getInt(u"General/ProxyPort");
}
