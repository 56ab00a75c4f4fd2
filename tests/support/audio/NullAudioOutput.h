#pragma once
// AudioOutput without sound: one device, "No sound", whose streams pull at the pace of real
// playback on their own thread. For machines and tests without a sound system.

#include "player/audio/AudioOutput.h"

namespace Player {

class NullAudioOutput final : public AudioOutput {
public:
    bool init() override { return true; }
    void shutdown() override {}
    std::vector<fennet::EString> deviceNames() override { return {u"No sound"}; }
    bool hasDevice(int32_t device) override { return device == 1; }
    std::unique_ptr<OutputStream> open(const OutputParams& params, int32_t& error) override;
};

} // namespace Player
