#include "player/audio/DeviceEntry.h"

#include <algorithm>

namespace Player {

std::vector<int32_t> parseDeviceSelection(const fennet::EString& selection) {
    std::vector<int32_t> numbers;
    for (const fennet::EString& token : selection.split(u" (,)")) {
        if (token.isEmpty()) continue;
        int64_t value = 0;
        for (int i = 0; i < token.length() && token[i] >= u'0' && token[i] <= u'9'; ++i)
            value = std::min<int64_t>(value * 10 + (token[i] - u'0'), INT32_MAX);
        numbers.push_back(static_cast<int32_t>(value));
    }
    return numbers;
}

} // namespace Player
