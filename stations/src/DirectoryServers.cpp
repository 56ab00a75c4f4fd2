#include "stations/DirectoryServers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <random>
#include <set>
#include <string>
#include <sys/socket.h>

#include "fennet/EHttpClient.h"

using fennet::EString;

namespace {

bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::vector<sockaddr_storage> resolve(const std::string& host) {
    std::vector<sockaddr_storage> found;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return found;
    std::set<std::string> seen;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        const std::string key(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen);
        if (a->ai_addrlen > sizeof(sockaddr_storage) || !seen.insert(key).second) continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        found.push_back(s);
    }
    freeaddrinfo(list);
    return found;
}

std::string reverseName(const sockaddr_storage& address) {
    char name[NI_MAXHOST];
    const socklen_t size = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return name;
}

} // namespace

std::vector<EString> listDirectoryServers(const EString& address) {
    fennet::EHttpUrl url;
    if (!fennet::parseHttpUrl(address, url)) return {};
    const std::string host = url.host.toUtf8();
    if (isAddressLiteral(host)) return {address};
    const std::vector<sockaddr_storage> addresses = resolve(host);
    if (addresses.size() < 2) return {address};

    const bool defaultPort = url.port == (url.tls ? 443 : 80);
    const std::string suffix = defaultPort ? std::string() : ":" + std::to_string(url.port);
    std::set<std::string> names;
    std::vector<EString> servers;
    for (const sockaddr_storage& a : addresses) {
        const std::string name = reverseName(a);
        if (name.empty() || isAddressLiteral(name) || !names.insert(name).second) continue;
        servers.push_back(EString::fromUtf8((url.tls ? "https://" : "http://") + name + suffix));
    }
    if (servers.empty()) return {address};
    std::shuffle(servers.begin(), servers.end(), std::mt19937(std::random_device()()));
    return servers;
}
