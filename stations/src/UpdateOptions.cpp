#include "stations/UpdateOptions.h"

#include <chrono>

#include "core/ProgramInfo.h"

using fennet::EString;

namespace UI {

EString updateCaption() { return EString(core::kProgramName) + u" " + core::kProgramVersion; }

int64_t updateNow(const UpdateOptions& options) {
    if (options.clock) return options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool isHttpAddress(const EString& text) {
    return text.startsWith(u"http://") || text.startsWith(u"https://");
}

} // namespace UI
