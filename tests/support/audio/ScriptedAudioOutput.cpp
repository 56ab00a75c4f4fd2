#include "support/audio/ScriptedAudioOutput.h"

#include <algorithm>

#include "player/audio/EngineError.h"

namespace Player {

class ScriptedAudioOutput::Stream final : public OutputStreamBase {
public:
    Stream(const OutputParams& params, ScriptedAudioOutput& owner) : OutputStreamBase(params), owner_(owner) {}
    ~Stream() override {
        std::lock_guard guard(owner_.lock_);
        std::erase(owner_.streams_, this);
        if (started_) owner_.played_[params().device].playing = false;
    }

    void start() override {
        std::lock_guard guard(owner_.lock_);
        started_ = true;
        owner_.played_[params().device].playing = true;
    }

    // Blocks are as long as the test pulls.
    int32_t blockMilliseconds() const override { return 0; }

    void setVolume(float volume) override {
        OutputStreamBase::setVolume(volume);
        std::lock_guard guard(owner_.lock_);
        owner_.played_[params().device].volumes.push_back(volume);
    }

    // Output lock held.
    bool pullOnce(size_t bytes, std::vector<uint8_t>& into) {
        if (!started_) return false;
        size_t frame = static_cast<size_t>(std::max(params().channels, 1)) * 2;
        std::vector<uint8_t> block(bytes - bytes % frame);
        render(block.data(), block.size());
        into.insert(into.end(), block.begin(), block.end());
        return true;
    }

private:
    ScriptedAudioOutput& owner_;
    bool started_ = false; // output lock
};

ScriptedAudioOutput::ScriptedAudioOutput(std::vector<Device> devices, bool initWorks)
    : devices_(std::move(devices)), initWorks_(initWorks) {}

bool ScriptedAudioOutput::init() {
    std::lock_guard guard(lock_);
    initialized_ = initWorks_;
    return initialized_;
}

void ScriptedAudioOutput::shutdown() {
    std::lock_guard guard(lock_);
    initialized_ = false;
}

bool ScriptedAudioOutput::initialized() const {
    std::lock_guard guard(lock_);
    return initialized_;
}

std::vector<fennet::EString> ScriptedAudioOutput::deviceNames() {
    std::lock_guard guard(lock_);
    std::vector<fennet::EString> names;
    for (const Device& device : devices_) names.push_back(device.name);
    return names;
}

bool ScriptedAudioOutput::hasDevice(int32_t device) {
    std::lock_guard guard(lock_);
    return device >= 1 && static_cast<size_t>(device) <= devices_.size();
}

std::unique_ptr<OutputStream> ScriptedAudioOutput::open(const OutputParams& params, int32_t& error) {
    std::lock_guard guard(lock_);
    if (params.device < 1 || static_cast<size_t>(params.device) > devices_.size()) {
        error = EngineError::IllegalDevice;
        return nullptr;
    }
    if (!devices_[static_cast<size_t>(params.device - 1)].opens) {
        error = EngineError::Driver;
        return nullptr;
    }
    error = EngineError::None;
    auto stream = std::make_unique<Stream>(params, *this);
    streams_.push_back(stream.get());
    ++played_[params.device].opened;
    return stream;
}

size_t ScriptedAudioOutput::pullAll(size_t bytes) {
    std::lock_guard guard(lock_);
    std::vector<Stream*> ordered = streams_;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Stream* a, const Stream* b) { return a->params().device < b->params().device; });
    size_t pulled = 0;
    for (Stream* stream : ordered)
        if (stream->pullOnce(bytes, played_[stream->params().device].pcm)) ++pulled;
    return pulled;
}

ScriptedAudioOutput::Played ScriptedAudioOutput::played(int32_t device) const {
    std::lock_guard guard(lock_);
    auto it = played_.find(device);
    return it == played_.end() ? Played{} : it->second;
}

} // namespace Player
