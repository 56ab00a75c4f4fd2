#pragma once
// AudioOutput over SDL2: device 1 is SDL's default output, 2 and up the devices SDL enumerates.
// Each output stream is its own SDL device whose callback thread pulls from the splitter (which
// serialises the pulls of all devices).

#include <mutex>
#include <string>
#include <vector>

#include "player/audio/AudioOutput.h"

namespace Player {

class SdlAudioOutput final : public AudioOutput {
public:
    // extraDevices are offered after the enumerated ones and opened by name. SDL's disk driver
    // takes such a name as the file to write, which lets tests play on several devices at once.
    explicit SdlAudioOutput(std::vector<std::string> extraDevices = {});
    ~SdlAudioOutput() override;

    bool init() override;
    void shutdown() override;
    std::vector<fennet::EString> deviceNames() override;
    bool hasDevice(int32_t device) override;
    std::unique_ptr<OutputStream> open(const OutputParams& params, int32_t& error) override;

private:
    // SDL name of a device; empty for the default output. Lock held.
    std::vector<std::string> sdlNames();

    std::mutex lock_;       // initialisation and enumeration
    std::mutex deviceLock_; // opening, starting and closing devices; never held by enumeration, so
                            // code running inside a pull may still ask for the device names
    std::vector<std::string> extraDevices_;
    bool initialized_ = false;
};

} // namespace Player
