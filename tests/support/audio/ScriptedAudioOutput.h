#pragma once
// AudioOutput for tests: devices with given names, any of which may refuse to open. Streams play
// only when the test pulls, so every block's timing is in the test's hands, and everything a
// device received is kept for inspection.

#include <map>
#include <mutex>
#include <vector>

#include "player/audio/AudioOutput.h"

namespace Player {

class ScriptedAudioOutput final : public AudioOutput {
public:
    struct Device {
        fennet::EString name;
        bool opens = true;
    };
    // What the streams opened on one device have received.
    struct Played {
        std::vector<uint8_t> pcm;   // as heard, after the volume
        std::vector<float> volumes; // every volume set, in order
        int32_t opened = 0;         // streams opened on it so far
        bool playing = false;       // a started stream exists now
    };

    explicit ScriptedAudioOutput(std::vector<Device> devices, bool initWorks = true);

    bool init() override;
    void shutdown() override;
    std::vector<fennet::EString> deviceNames() override;
    bool hasDevice(int32_t device) override;
    std::unique_ptr<OutputStream> open(const OutputParams& params, int32_t& error) override;

    // Test thread: one pull of `bytes` bytes on every started stream, in device order. Returns the
    // number of streams that pulled.
    size_t pullAll(size_t bytes);
    Played played(int32_t device) const;
    bool initialized() const;

private:
    class Stream;
    friend class Stream;

    mutable std::mutex lock_;
    std::vector<Device> devices_;
    bool initWorks_;
    bool initialized_ = false;
    std::map<int32_t, Played> played_;
    std::vector<Stream*> streams_; // opened streams, in opening order
};

} // namespace Player
