#include "stations/UpdateOptions.h"

#include <chrono>

using fennet::EString;

namespace UI {

int64_t updateNow(const UpdateOptions& options) {
    if (options.clock) return options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool isHttpAddress(const EString& text) {
    return text.startsWith(u"http://") || text.startsWith(u"https://");
}

} // namespace UI
