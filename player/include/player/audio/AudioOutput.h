#pragma once
// Sound devices and the output streams that play on them. Device 1 is the system's default
// output, 2 and up the devices the back end enumerates; 0 is never a device.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "fennet/EString.h"

namespace Player {

// Where an output stream gets its PCM (the OutputSplitter). Called on the output's playback
// thread; pulls of all outputs are serialised by the source itself.
class PullSource {
public:
    virtual ~PullSource() = default;
    // Copies up to `bytes` bytes for the reader into dst; returns the count. `ended` is set once
    // the stream has ended and this reader has had everything.
    virtual size_t pull(int32_t reader, uint8_t* dst, size_t bytes, bool& ended) = 0;
};

// What an output stream reports. Called on the playback thread: must only hand off.
class OutputListener {
public:
    enum Event : int32_t { Stalled = 1, Resumed = 2, Ended = 3 };
    virtual ~OutputListener() = default;
    virtual void onOutputEvent(int32_t token, Event event) = 0;
};

// One playing output on one device: pulls 16-bit interleaved PCM, applies its own volume and
// measures the peak level of each block. A volume change ramps sample by sample across the next
// block, so that fades and mutes stay smooth however long the blocks are.
class OutputStream {
public:
    // Destruction stops playback; once the destructor returns no pull runs or will run.
    virtual ~OutputStream() = default;
    // Starts pulling. Worker thread.
    virtual void start() = 0;
    // 0.0 to 1.0. Any thread.
    virtual void setVolume(float volume) = 0;
    // Peak of the last block before the volume: left in the low 16 bits, right in the high 16
    // bits, each 0..32768. Any thread.
    virtual uint32_t level() const = 0;
    // True once the stream has played everything to its end. Any thread.
    virtual bool hasEnded() const = 0;
    // Blocks rendered so far; a block that began after a setVolume ends at that volume. Any thread.
    virtual uint32_t blocksRendered() const = 0;
    // The length of one block: the longest a volume change takes to be rendered. Any thread.
    virtual int32_t blockMilliseconds() const = 0;
};

struct OutputParams {
    int32_t device = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    PullSource* source = nullptr; // must outlive the stream
    int32_t reader = 0;           // the reader index passed to every pull
    OutputListener* listener = nullptr;
    int32_t token = 0;            // passed back with every event
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Brings the sound system up / down. Worker thread. init false: it cannot be used at all.
    virtual bool init() = 0;
    virtual void shutdown() = 0;
    // Device names in device order: entry i is device i + 1. Any thread.
    virtual std::vector<fennet::EString> deviceNames() = 0;
    virtual bool hasDevice(int32_t device) = 0;
    // Opens an output stream on a device (not yet started). Worker or engine event thread. On
    // failure returns null and sets error to an EngineError code.
    virtual std::unique_ptr<OutputStream> open(const OutputParams& params, int32_t& error) = 0;
};

// The part every output stream shares: pull, silence for what is missing, stall/resume/end
// detection, level and volume. A back end calls render() from its playback thread.
class OutputStreamBase : public OutputStream {
public:
    explicit OutputStreamBase(const OutputParams& params) : params_(params) {}
    void setVolume(float volume) override { volume_.store(volume, std::memory_order_relaxed); }
    uint32_t level() const override { return level_.load(std::memory_order_relaxed); }
    bool hasEnded() const override { return ended_.load(std::memory_order_acquire); }
    uint32_t blocksRendered() const override { return rendered_.load(std::memory_order_acquire); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }
    const OutputParams& params() const { return params_; }

protected:
    // Fills `bytes` bytes of dst (a whole number of frames). Playback thread only.
    void render(uint8_t* dst, size_t bytes);

private:
    void measure(const int16_t* samples, size_t count);
    void scale(int16_t* samples, size_t count);

    OutputParams params_;
    std::atomic<float> volume_{1.0f};
    std::atomic<uint32_t> level_{0};
    std::atomic<uint32_t> rendered_{0};
    bool stalled_ = false; // playback thread only
    float gain_ = -1.0f;   // playback thread only: where the last block ended, < 0 before the first
    std::atomic<bool> ended_{false};
};

} // namespace Player
