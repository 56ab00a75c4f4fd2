#include "support/audio/NullAudioOutput.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "player/audio/EngineError.h"

namespace Player {

namespace {

constexpr int kBlockMs = 20;

class NullOutputStream final : public OutputStreamBase {
public:
    using OutputStreamBase::OutputStreamBase;
    ~NullOutputStream() override {
        {
            std::lock_guard guard(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void start() override {
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }

    int32_t blockMilliseconds() const override { return kBlockMs; }

private:
    void loop() {
        const size_t frameBytes = static_cast<size_t>(params().channels) * 2;
        std::vector<uint8_t> block(static_cast<size_t>(params().rate) * kBlockMs / 1000 * frameBytes);
        auto next = std::chrono::steady_clock::now();
        std::unique_lock guard(lock_);
        while (!quit_) {
            guard.unlock();
            render(block.data(), block.size());
            guard.lock();
            next += std::chrono::milliseconds(kBlockMs);
            wake_.wait_until(guard, next, [this] { return quit_; });
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<OutputStream> NullAudioOutput::open(const OutputParams& params, int32_t& error) {
    if (params.device != 1 || params.rate <= 0 || params.channels <= 0) {
        error = EngineError::IllegalDevice;
        return nullptr;
    }
    error = EngineError::None;
    return std::make_unique<NullOutputStream>(params);
}

} // namespace Player
