#include "player/DSPManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "fennet/EClock.h"
#include "meta/MetaManager.h"

static_assert(std::endian::native == std::endian::little, "PCM blocks are little-endian 16-bit samples");

namespace {

// One set for the whole process: every chain shares the gain it has learned.
struct CompressorState {
    std::mutex lock;
    double gain = 0.0;
    uint32_t clips = 0;
    uint64_t lastReduction = 0;
};
constinit CompressorState compressorState;

// Blocks need not be aligned for int16_t.
int16_t sampleAt(const unsigned char* pcm, size_t index) {
    int16_t s;
    std::memcpy(&s, pcm + index * 2, sizeof s);
    return s;
}

void setSampleAt(unsigned char* pcm, size_t index, int16_t value) {
    std::memcpy(pcm + index * 2, &value, sizeof value);
}

// Sound/StereoSeparation codes 0 to 4.
constexpr double kSeparations[] = {1.0, 0.75, 0.5, 0.25, 0.0};

} // namespace

DSPManager::DSPManager(fennet::EConfig& config, const MetaManager& meta, Clock clock)
    : config_(config), meta_(meta), clock_(clock) {
    config_.registerConfigurable(this);
    readConfig(config_);
}

DSPManager::DSPManager(fennet::EConfig& config)
    : DSPManager(config, MetaManager::instance(), fennet::processMillis) {}

DSPManager::~DSPManager() {
    writeConfig(config_);
    config_.unregisterConfigurable(this);
}

size_t DSPManager::process(void* data, size_t length, size_t capacity) {
    auto* pcm = static_cast<unsigned char*>(data);
    const size_t samples = length / 2;
    if (compressor()) compress(pcm, samples);
    // Only whole pairs: a lone last sample has no partner inside the block. A one-channel stream
    // has no channels to swap or mix.
    const bool stereo = meta_.channels() != 1;
    if (stereo && swapChannels()) swapPairs(pcm, samples / 2);
    const double factor = separation();
    if (stereo && factor < 1.0) mixPairs(pcm, samples / 2, factor);

    size_t result = length & ~size_t{1};
    std::lock_guard<std::mutex> guard(stagesLock_);
    for (Player::StreamDSP* stage : stages_) result = std::min(stage->process(data, result, capacity), capacity);
    return result;
}

void DSPManager::compress(unsigned char* pcm, size_t samples) {
    std::lock_guard<std::mutex> guard(compressorState.lock);
    CompressorState& st = compressorState;
    const uint64_t now = clock_();
    // Right after a reduction the gain holds, so one loud passage is not pumped up again at once.
    const bool release = now - st.lastReduction > kHoldMs;
    for (size_t i = 0; i < samples; ++i) {
        if (release) st.gain += kGainStep;
        const double x = sampleAt(pcm, i) / 32768.0;
        double v = st.gain * x * kShapingLimit;
        if (v > kShapingLimit || v < -kShapingLimit) {
            v = v > 0 ? kShapingLimit : -kShapingLimit;
            if (++st.clips > kClipLimit) {
                // The gain that maps this sample exactly onto the limit.
                st.gain = 1.0 / std::fabs(x);
                st.clips = 0;
                st.lastReduction = now;
            }
        }
        // |sin(v)| <= sin(0.4 pi) < 1, so the result always fits 16 bits.
        setSampleAt(pcm, i, static_cast<int16_t>(std::trunc(std::sin(v) * 32768.0)));
    }
}

void DSPManager::swapPairs(unsigned char* pcm, size_t pairs) {
    for (size_t p = 0; p < pairs; ++p) {
        const int16_t left = sampleAt(pcm, 2 * p);
        setSampleAt(pcm, 2 * p, sampleAt(pcm, 2 * p + 1));
        setSampleAt(pcm, 2 * p + 1, left);
    }
}

void DSPManager::mixPairs(unsigned char* pcm, size_t pairs, double factor) {
    for (size_t p = 0; p < pairs; ++p) {
        const double left = sampleAt(pcm, 2 * p);
        const double right = sampleAt(pcm, 2 * p + 1);
        // The right channel mixes with the already mixed left one; both are convex mixes of
        // 16-bit values, so they stay in range.
        const double mixedLeft = std::trunc(factor * left + (1.0 - factor) * right);
        const double mixedRight = std::trunc((1.0 - factor) * mixedLeft + factor * right);
        setSampleAt(pcm, 2 * p, static_cast<int16_t>(mixedLeft));
        setSampleAt(pcm, 2 * p + 1, static_cast<int16_t>(mixedRight));
    }
}

void DSPManager::setCompressor(bool on) {
    std::lock_guard<std::mutex> guard(compressorState.lock);
    compressor_.store(on, std::memory_order_relaxed);
    compressorState.gain = 1.0;
    compressorState.clips = 0;
    compressorState.lastReduction = 0;
}

void DSPManager::setSeparation(double factor) {
    // Outside [0, 1] the mix would leave 16 bits; NaN counts as 0.
    separation_.store(factor >= 0.0 ? std::min(factor, 1.0) : 0.0, std::memory_order_relaxed);
}

Player::PcmFormat DSPManager::streamFormat() const {
    Player::PcmFormat format;
    if (const uint32_t rate = meta_.sampleRate(); rate != 0) format.rate = rate;
    if (const uint32_t channels = meta_.channels(); channels != 0) format.channels = channels;
    return format;
}

void DSPManager::addStage(Player::StreamDSP* stage) {
    if (!stage) return;
    std::lock_guard<std::mutex> guard(stagesLock_);
    stages_.push_back(stage);
}

void DSPManager::removeStage(Player::StreamDSP* stage) {
    std::lock_guard<std::mutex> guard(stagesLock_);
    std::erase(stages_, stage);
}

void DSPManager::readConfig(fennet::EConfig& config) {
    compressor_.store(config.getBool(u"Sound/Compressor"), std::memory_order_relaxed);
    setSwapChannels(config.getBool(u"Sound/SwapChannels"));
    const int32_t code = config.getInt(u"Sound/StereoSeparation");
    if (code >= 0 && code < static_cast<int32_t>(std::size(kSeparations))) setSeparation(kSeparations[code]);
}

void DSPManager::writeConfig(fennet::EConfig& config) {
    config.setBool(u"Sound/Compressor", compressor());
    config.setBool(u"Sound/SwapChannels", swapChannels());
    const double factor = separation();
    int32_t code = 0;
    if (factor < 0.25) code = 4;
    else if (factor < 0.5) code = 3;
    else if (factor < 0.75) code = 2;
    else if (factor < 1.0) code = 1;
    config.setInt(u"Sound/StereoSeparation", code);
}
