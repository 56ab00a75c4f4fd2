#pragma once
// One ravlune per session: the first claims the MPRIS name on the session bus; a later one hands
// its station to the running one (OpenUri) or, without one, asks it to show its window (Raise),
// and then ends.
//
// Threads: the main thread, after the application object exists and before the core starts.

#include <vector>

#include "fennet/EString.h"

namespace UI {

enum class InstanceClaim {
    First,      // this process holds the name (or there is no session bus): it runs
    HandedOver, // a running instance took the request: this process ends
};

InstanceClaim claimOrHandOver(const std::vector<fennet::EString>& sources);

} // namespace UI
