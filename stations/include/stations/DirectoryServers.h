#pragma once
// Finding the station directory's servers. The directory publishes its mirrors as the addresses
// of one DNS name; each address's reverse name is a server to talk to (TLS needs the name).
//
// Threads: any; blocks on name resolution, which has no time-out of its own.

#include <vector>

#include "fennet/EString.h"

// The servers for a directory address such as "https://all.api.radio-browser.info": when its host
// name resolves to several addresses, one address per reverse name found, as scheme://name[:port],
// in random order (spreading the load as the directory asks). An address whose host is an IP
// literal, resolves to one address, or whose addresses have no reverse names names one server and
// is returned as it is (a test fixture, a private mirror). Empty only for an address that is not
// http(s).
std::vector<fennet::EString> listDirectoryServers(const fennet::EString& address);
