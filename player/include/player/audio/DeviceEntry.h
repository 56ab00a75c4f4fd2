#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "fennet/EString.h"
#include "player/audio/AudioOutput.h"

namespace Player {

// One sound device the adapter has taken up for playback.
struct DeviceEntry {
    int32_t number = 0;       // device number, 1 and up
    int32_t readerIndex = -1; // the output's read position in the splitter; -1 outside the selection
    bool enabled = false;     // selected for the current play
    bool active = false;      // an output stream exists and plays on it
    std::unique_ptr<OutputStream> output;
};

// The device numbers named by a selection text such as "(1,3)" or "1, 3": tokens split at runs of
// " (,)", each read by its leading digits (0 for a token without any). Pure.
std::vector<int32_t> parseDeviceSelection(const fennet::EString& selection);

} // namespace Player
