#include "bridge/CoreShutdown.h"

#include "core/RavluneCore.h"

void shutdownCore(RavluneCore& core) {
    // The core's own shutdown entry point takes this over; until then the settings are written
    // here and the rest of the shutdown runs when the core is destroyed at process exit.
    core.saveSettings();
}
