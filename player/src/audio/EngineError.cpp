#include "player/audio/EngineError.h"

#include <algorithm>
#include <array>
#include <utility>

#include "player/AdapterInterface.h"

namespace Player::EngineError {

fennet::EString text(int32_t code) {
    static constexpr std::pair<int32_t, const char16_t*> texts[] = {
        {1, u"Memory error"},
        {2, u"Can't open the file"},
        {3, u"Can't find a free/valid driver"},
        {4, u"The sample buffer was lost"},
        {5, u"Invalid handle"},
        {6, u"Unsupported sample format"},
        {7, u"Invalid playback position"},
        {8, u"BASS_Init has not been successfully called"},
        {9, u"BASS_Start has not been successfully called"},
        {14, u"Already initialized/paused/whatever"},
        {18, u"Can't get a free channel"},
        {19, u"An illegal type was specified"},
        {20, u"An illegal parameter was specified"},
        {21, u"No 3D support"},
        {22, u"No EAX support"},
        {23, u"Illegal device number"},
        {24, u"Not playing"},
        {25, u"Illegal sample rate"},
        {27, u"The stream is not a file stream"},
        {29, u"No hardware voices available"},
        {31, u"The MOD music has no sequence data"},
        {32, u"No internet connection could be opened"},
        {33, u"Couldn't create the file"},
        {34, u"Effects are not available"},
        {37, u"Requested data is not available"},
        {38, u"The channel is a \"decoding channel\""},
        {39, u"A sufficient DirectX version is not installed"},
        {40, u"Connection timeout"},
        {41, u"Unsupported file format"},
        {42, u"Unavailable speaker"},
        {-1, u"Some other mystery error"},
    };
    for (const auto& [number, words] : texts)
        if (number == code) return words;
    return u"No error";
}

int32_t playResult(int32_t code) {
    static constexpr std::array<int32_t, 20> critical = {1,  3,  4,  5,  7,  8,  9,  14, 18, 19,
                                                         20, 21, 22, 23, 24, 29, 32, 34, 37, 38};
    static constexpr std::array<int32_t, 7> format = {2, 6, 25, 27, 31, 33, 41};
    if (code == 39 || code == 42 || std::ranges::find(critical, code) != critical.end())
        return PlayResult::Critical;
    if (std::ranges::find(format, code) != format.end()) return PlayResult::NotPlayable;
    if (code == 40 || code == -1) return PlayResult::Timeout;
    return PlayResult::Failed;
}

} // namespace Player::EngineError
