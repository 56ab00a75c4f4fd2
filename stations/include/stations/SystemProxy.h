#pragma once
// The system's HTTP proxy (the http_proxy / HTTP_PROXY environment variables) and the choice
// between it and the configured one. Callable from any thread; the settings store locks itself.

#include <cstdint>

#include "fennet/EString.h"

namespace fennet {
class EConfig;
}

// "[user:password@]host:port" from the environment, scheme and path removed; a proxy given without
// a port gets port 80. Empty when none is set. The credentials are kept so that both the HTTP
// client and the audio engine can authenticate.
fennet::EString readSystemProxy();

// The host part of a proxy setting (with its credentials and "@" in front, the form the HTTP
// client takes) and its port: the text after the credentials is split at runs of ":", the first
// part is the host, and the port is the second part only when there are exactly two. A bracketed
// IPv6 literal ("[::1]:3128") is the host, given without its brackets ("::1").
fennet::EString proxyHostOf(const fennet::EString& setting);
int32_t proxyPortOf(const fennet::EString& setting);

fennet::EString systemProxyHost();
int32_t systemProxyPort();

// The proxy for HTTP requests: the system's when General/UseSystemProxy is set, otherwise
// General/Proxy (which may carry credentials before an "@") and General/ProxyPort.
fennet::EString effectiveProxyHost(fennet::EConfig& config);
int32_t effectiveProxyPort(fennet::EConfig& config);
