#pragma once
// The effect chain on the decoded audio: automatic-volume compressor, channel swap and stereo
// separation, then the enabled plug-in stages in order. Registered with the audio adapter as one
// stage; recordings are taken before it and never contain its effects.
//
// Threads: process() runs on the audio library's playback thread. The setters, addStage and
// removeStage come from the front end's thread; readConfig/writeConfig from whichever thread
// loads or saves the settings store. Flags and the separation are atomics; the compressor state,
// shared by every instance in the process, and the stage list each have a lock that process()
// holds while it uses them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "fennet/EConfig.h"
#include "player/StreamDSP.h"

class MetaManager;

namespace Player {
// The decoded stream's format as the chain's plug-in stages see it.
struct PcmFormat {
    uint32_t rate = 44100;
    uint32_t channels = 2;
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};
} // namespace Player

class DSPManager : public fennet::EConfigurable, public Player::StreamDSP {
public:
    // Milliseconds of a monotonic clock; the compressor reads it once per block.
    using Clock = uint64_t (*)();

    // Registers with the store and reads the Sound/ settings at once; both the store and `meta`
    // (whose channel count tells a one-channel stream) must outlive the manager.
    DSPManager(fennet::EConfig& config, const MetaManager& meta, Clock clock);
    explicit DSPManager(fennet::EConfig& config);
    // Writes the settings into the store and unregisters.
    ~DSPManager() override;
    DSPManager(const DSPManager&) = delete;
    DSPManager& operator=(const DSPManager&) = delete;

    // Runs the chain over `length` bytes of 16-bit PCM in place; returns the length the last stage
    // gave (clamped to `capacity`), or `length` rounded down to even without stages. Never
    // allocates. Blocks only while the front end changes the stage list.
    size_t process(void* data, size_t length, size_t capacity) override;

    // Switches the compressor and restarts it at gain 1 with no clipping history.
    void setCompressor(bool on);
    bool compressor() const { return compressor_.load(std::memory_order_relaxed); }
    void setSwapChannels(bool on) { swap_.store(on, std::memory_order_relaxed); }
    bool swapChannels() const { return swap_.load(std::memory_order_relaxed); }
    // 1.0 keeps the stereo image, 0.0 leaves only the right channel on both; clamped to [0, 1].
    void setSeparation(double factor);
    double separation() const { return separation_.load(std::memory_order_relaxed); }

    // The playing stream's rate and channel count; 44100 Hz stereo until a stream has given its
    // own. Any thread.
    Player::PcmFormat streamFormat() const;

    // Plug-in stages, not owned; null is ignored. removeStage drops every occurrence and returns
    // only after a process() call that may be using the stage has left it, so the caller may then
    // destroy the stage. A stage must not call addStage or removeStage from its own process().
    void addStage(Player::StreamDSP* stage);
    void removeStage(Player::StreamDSP* stage);

    // Sound/Compressor, Sound/SwapChannels, Sound/StereoSeparation (0 to 4 for 1.0 down to 0.0).
    // Reading the compressor flag leaves the compressor's gain and clip count as they are.
    void readConfig(fennet::EConfig& config) override;
    void writeConfig(fennet::EConfig& config) override;

    // Compressor constants: shaping limit, gain recovery per sample, hold after a reduction in
    // milliseconds, clipped samples tolerated before the gain is reduced.
    static constexpr double kShapingLimit = 1.2566370614359172; // 0.4 pi
    static constexpr double kGainStep = 0.00002;
    static constexpr uint64_t kHoldMs = 50;
    static constexpr uint32_t kClipLimit = 10;

private:
    void compress(unsigned char* pcm, size_t samples);
    void swapPairs(unsigned char* pcm, size_t pairs);
    void mixPairs(unsigned char* pcm, size_t pairs, double factor);

    fennet::EConfig& config_;
    const MetaManager& meta_;
    const Clock clock_;
    std::atomic<bool> compressor_{false};
    std::atomic<bool> swap_{false};
    std::atomic<double> separation_{1.0};
    std::mutex stagesLock_;
    std::vector<Player::StreamDSP*> stages_;
};
