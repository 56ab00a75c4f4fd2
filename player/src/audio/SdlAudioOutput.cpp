#include "player/audio/SdlAudioOutput.h"

#include <SDL.h>

#include "player/audio/EngineError.h"

namespace Player {

namespace {

// About 190 ms per callback (8192 frames at 44.1 and 48 kHz): the largest power of two within
// 200 ms. Each callback wakes the machine, so long blocks save CPU; volume, mute and fade ramp
// within a block, so their changes stay smooth, and the cost is latency a radio player can take
// (up to one or two blocks before a start is heard, a volume change takes effect or a stop is
// faded out).
Uint16 bufferFrames(int32_t rate) {
    Uint16 frames = 256;
    while (frames < 16384 && frames * 2 <= rate / 5) frames = static_cast<Uint16>(frames * 2);
    return frames;
}

class SdlOutputStream final : public OutputStreamBase {
public:
    explicit SdlOutputStream(const OutputParams& params, std::mutex& sdlLock) : OutputStreamBase(params), sdlLock_(sdlLock) {}
    ~SdlOutputStream() override {
        if (device_ == 0) return;
        std::lock_guard guard(sdlLock_);
        SDL_CloseAudioDevice(device_); // waits for a callback under way
    }

    // Lock held by the caller.
    bool openDevice(const char* name) {
        SDL_AudioSpec want{};
        want.freq = params().rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(params().channels);
        want.samples = bufferFrames(params().rate);
        want.callback = &SdlOutputStream::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0); // SDL converts to the device format
        if (device_ != 0 && have.freq > 0) blockMs_ = static_cast<int32_t>(int64_t{have.samples} * 1000 / have.freq);
        return device_ != 0;
    }

    void start() override {
        std::lock_guard guard(sdlLock_);
        SDL_PauseAudioDevice(device_, 0);
    }

    int32_t blockMilliseconds() const override { return blockMs_; }

private:
    static void callback(void* userdata, Uint8* stream, int length) {
        static_cast<SdlOutputStream*>(userdata)->render(stream, static_cast<size_t>(length));
    }

    std::mutex& sdlLock_;
    SDL_AudioDeviceID device_ = 0;
    int32_t blockMs_ = 0; // set before start, read-only afterwards
};

} // namespace

SdlAudioOutput::SdlAudioOutput(std::vector<std::string> extraDevices) : extraDevices_(std::move(extraDevices)) {}

SdlAudioOutput::~SdlAudioOutput() { shutdown(); }

bool SdlAudioOutput::init() {
    std::lock_guard guard(lock_);
    if (!initialized_) initialized_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return initialized_;
}

void SdlAudioOutput::shutdown() {
    std::lock_guard guard(lock_);
    if (!initialized_) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL keeps global state (hints, error slots) until SDL_Quit; release it once nothing else of
    // SDL's is in use, so a player shutdown leaves nothing behind.
    if (SDL_WasInit(0) == 0) SDL_Quit();
    initialized_ = false;
}

std::vector<std::string> SdlAudioOutput::sdlNames() {
    std::vector<std::string> names;
    if (!initialized_) return names;
    names.emplace_back(); // the default output
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        names.emplace_back(name ? name : "");
    }
    names.insert(names.end(), extraDevices_.begin(), extraDevices_.end());
    return names;
}

std::vector<fennet::EString> SdlAudioOutput::deviceNames() {
    std::lock_guard guard(lock_);
    std::vector<fennet::EString> names;
    for (const std::string& name : sdlNames()) names.push_back(name.empty() ? fennet::EString(u"Default") : fennet::EString::fromUtf8(name));
    return names;
}

bool SdlAudioOutput::hasDevice(int32_t device) {
    std::lock_guard guard(lock_);
    return device >= 1 && static_cast<size_t>(device) <= sdlNames().size();
}

std::unique_ptr<OutputStream> SdlAudioOutput::open(const OutputParams& params, int32_t& error) {
    std::string name;
    {
        std::lock_guard guard(lock_);
        std::vector<std::string> names = sdlNames();
        if (params.device < 1 || static_cast<size_t>(params.device) > names.size()) {
            error = initialized_ ? EngineError::IllegalDevice : EngineError::Driver;
            return nullptr;
        }
        name = names[static_cast<size_t>(params.device - 1)];
    }
    std::lock_guard guard(deviceLock_);
    auto stream = std::make_unique<SdlOutputStream>(params, deviceLock_);
    if (!stream->openDevice(params.device == 1 ? nullptr : name.c_str())) {
        error = EngineError::Driver;
        return nullptr;
    }
    error = EngineError::None;
    return stream;
}

} // namespace Player
