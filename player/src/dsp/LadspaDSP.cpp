#include "player/dsp/LadspaDSP.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "SharedLibrary.h"
#include "fennet/XmlTree.h"

namespace Player {
namespace {

constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
constexpr size_t kMaxInstances = 8; // the most channels a stream is decoded to

int16_t toSample(float v) {
    const float s = v * 32768.0f;
    if (s >= 32767.0f) return 32767;
    if (s <= -32768.0f) return -32768;
    if (s != s) return 0; // NaN: silence rather than noise
    return static_cast<int16_t>(std::lrint(s));
}

// A settings key component for a label that is no XML name (it could not be saved as one).
std::string keyComponent(const std::string& label) {
    if (fennet::isValidXmlName(label)) return label;
    std::string name = "_";
    for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    return name;
}

} // namespace

std::vector<std::unique_ptr<LadspaDSP>> LadspaDSP::load(DSPManager& chain, const std::string& path) {
    std::vector<std::unique_ptr<LadspaDSP>> effects;
    // Effect libraries stay mapped once loaded: some keep global state past their last instance
    // (swh-plugins' FFTW plans, for one), which an unload would strand.
    std::shared_ptr<SharedLibrary> library = SharedLibrary::open(path, true);
    if (!library) return effects;
    auto describe = reinterpret_cast<LADSPA_Descriptor_Function>(library->symbol("ladspa_descriptor"));
    if (!describe) return effects;
    for (unsigned long i = 0;; ++i) {
        const LADSPA_Descriptor* d = describe(i);
        if (!d) break;
        if (!d->instantiate || !d->connect_port || !d->run || !d->Label || !d->PortDescriptors || !d->PortRangeHints)
            continue;
        std::vector<unsigned long> in, out;
        for (unsigned long p = 0; p < d->PortCount; ++p) {
            const LADSPA_PortDescriptor kind = d->PortDescriptors[p];
            if (!LADSPA_IS_PORT_AUDIO(kind)) continue;
            (LADSPA_IS_PORT_INPUT(kind) ? in : out).push_back(p);
        }
        if (in.size() != out.size() || in.empty() || in.size() > 2) continue;
        effects.push_back(std::unique_ptr<LadspaDSP>(new LadspaDSP(chain, library, d, path, std::move(in), std::move(out))));
    }
    return effects;
}

LadspaDSP::LadspaDSP(DSPManager& chain, std::shared_ptr<SharedLibrary> library, const LADSPA_Descriptor* descriptor,
                     const std::string& path, std::vector<unsigned long> audioIn, std::vector<unsigned long> audioOut)
    : DSPPlugin(chain, fennet::EString::fromNarrow(path + "#" + descriptor->Label),
                fennet::EString::fromNarrow(descriptor->Name ? descriptor->Name : descriptor->Label)),
      library_(std::move(library)), descriptor_(descriptor), label_(descriptor->Label), audioIn_(std::move(audioIn)),
      audioOut_(std::move(audioOut)), targets_(new std::atomic<float>[descriptor->PortCount]),
      values_(descriptor->PortCount, 0.0f), glideTo_(descriptor->PortCount, 0.0f),
      glideStep_(descriptor->PortCount, 0.0f) {
    for (unsigned long p = 0; p < descriptor->PortCount; ++p) targets_[p].store(kUnset);
    instances_.reserve(kMaxInstances);
}

LadspaDSP::~LadspaDSP() {
    setEnabled(false); // no walk reaches the instances after this
    releaseInstances();
}

bool LadspaDSP::configure() {
    ensureInitialised();
    return false;
}

bool LadspaDSP::isInputControl(unsigned long port) const {
    if (port >= descriptor_->PortCount) return false;
    const LADSPA_PortDescriptor kind = descriptor_->PortDescriptors[port];
    return LADSPA_IS_PORT_CONTROL(kind) && LADSPA_IS_PORT_INPUT(kind);
}

LadspaControl LadspaDSP::control(unsigned long port, uint32_t rate) const {
    LadspaControl c = range(port, rate);
    c.name = fennet::EString::fromNarrow(descriptor_->PortNames && descriptor_->PortNames[port] ? descriptor_->PortNames[port] : "");
    return c;
}

LadspaControl LadspaDSP::range(unsigned long port, uint32_t rate) const {
    const LADSPA_PortRangeHint& hint = descriptor_->PortRangeHints[port];
    const LADSPA_PortRangeHintDescriptor h = hint.HintDescriptor;
    LadspaControl c;
    c.port = port;
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE(h) ? static_cast<float>(rate) : 1.0f;
    c.toggled = LADSPA_IS_HINT_TOGGLED(h);
    c.boundedBelow = c.toggled || LADSPA_IS_HINT_BOUNDED_BELOW(h);
    c.boundedAbove = c.toggled || LADSPA_IS_HINT_BOUNDED_ABOVE(h);
    c.lower = c.toggled ? 0.0f : hint.LowerBound * scale;
    c.upper = c.toggled ? 1.0f : hint.UpperBound * scale;
    c.logarithmic = LADSPA_IS_HINT_LOGARITHMIC(h);
    c.integer = LADSPA_IS_HINT_INTEGER(h);
    // The low, middle and high defaults lie a quarter, half and three quarters of the way up,
    // measured on a log scale for a logarithmic port.
    auto between = [&](float share) {
        if (c.logarithmic && c.lower > 0 && c.upper > 0)
            return std::exp(std::log(c.lower) * (1 - share) + std::log(c.upper) * share);
        return c.lower * (1 - share) + c.upper * share;
    };
    float d = 0.0f;
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: d = c.lower; break;
    case LADSPA_HINT_DEFAULT_LOW: d = between(0.25f); break;
    case LADSPA_HINT_DEFAULT_MIDDLE: d = between(0.5f); break;
    case LADSPA_HINT_DEFAULT_HIGH: d = between(0.75f); break;
    case LADSPA_HINT_DEFAULT_MAXIMUM: d = c.upper; break;
    case LADSPA_HINT_DEFAULT_1: d = 1.0f; break;
    case LADSPA_HINT_DEFAULT_100: d = 100.0f; break;
    case LADSPA_HINT_DEFAULT_440: d = 440.0f; break;
    default: d = 0.0f; break; // none given, or 0: zero, moved into the bounds below
    }
    if (c.boundedBelow) d = std::max(d, c.lower);
    if (c.boundedAbove) d = std::min(d, c.upper);
    if (c.integer || c.toggled) d = std::round(d);
    c.defaultValue = d;
    const float target = targets_[port].load(std::memory_order_relaxed);
    c.value = std::isnan(target) ? d : target;
    return c;
}

std::vector<LadspaControl> LadspaDSP::controls(uint32_t rate) const {
    std::vector<LadspaControl> list;
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p)
        if (isInputControl(p)) list.push_back(control(p, rate));
    return list;
}

bool LadspaDSP::setControl(unsigned long port, float value) {
    if (!isInputControl(port) || !std::isfinite(value)) return false;
    const LadspaControl c = range(port, chain().streamFormat().rate);
    if (c.boundedBelow) value = std::max(value, c.lower);
    if (c.boundedAbove) value = std::min(value, c.upper);
    if (c.integer || c.toggled) value = std::round(value);
    targets_[port].store(value, std::memory_order_relaxed);
    return true;
}

void LadspaDSP::resetControl(unsigned long port) {
    if (isInputControl(port)) targets_[port].store(kUnset, std::memory_order_relaxed);
}

fennet::EString LadspaDSP::settingKey(unsigned long port) const {
    return fennet::EString::fromUtf8("Plugins/LADSPA/" + keyComponent(label_) + "/Port" + std::to_string(port));
}

void LadspaDSP::readSettings(const fennet::EConfig& config) {
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
        if (!isInputControl(p) || !config.hasKey(settingKey(p))) continue;
        const std::string text = config.getString(settingKey(p)).toUtf8();
        float value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) setControl(p, value);
        else resetControl(p); // empty or no number: the default
    }
}

void LadspaDSP::writeSettings(fennet::EConfig& config) const {
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
        if (!isInputControl(p)) continue;
        const float target = targets_[p].load(std::memory_order_relaxed);
        const fennet::EString key = settingKey(p);
        if (std::isnan(target)) {
            // A value reset to its default must not come back at the next start.
            if (config.hasKey(key)) config.setString(key, u"");
            continue;
        }
        char text[32];
        const auto [end, error] = std::to_chars(text, text + sizeof text, target);
        if (error == std::errc()) config.setString(key, fennet::EString::fromUtf8(std::string_view(text, end - text)));
    }
}

void LadspaDSP::releaseInstances() {
    for (LADSPA_Handle instance : instances_) {
        if (descriptor_->deactivate) descriptor_->deactivate(instance);
        if (descriptor_->cleanup) descriptor_->cleanup(instance);
    }
    instances_.clear();
}

void LadspaDSP::prepare(const PcmFormat& format) {
    releaseInstances();
    prepared_ = format;
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
        if (isInputControl(p)) values_[p] = range(p, format.rate).value;
        glideTo_[p] = values_[p];
        glideStep_[p] = 0;
    }
    const bool perChannel = audioIn_.size() == 1;
    const size_t count = perChannel ? std::min<size_t>(format.channels, kMaxInstances) : 1;
    for (size_t i = 0; i < count; ++i) {
        LADSPA_Handle instance = descriptor_->instantiate(descriptor_, format.rate);
        if (!instance) {
            releaseInstances(); // passes the stream unchanged until its format changes
            return;
        }
        for (unsigned long p = 0; p < descriptor_->PortCount; ++p)
            if (LADSPA_IS_PORT_CONTROL(descriptor_->PortDescriptors[p])) descriptor_->connect_port(instance, p, &values_[p]);
        for (size_t k = 0; k < audioIn_.size(); ++k) {
            descriptor_->connect_port(instance, audioIn_[k], in_[perChannel ? i : k].data());
            descriptor_->connect_port(instance, audioOut_[k], out_[perChannel ? i : k].data());
        }
        if (descriptor_->activate) descriptor_->activate(instance);
        instances_.push_back(instance);
    }
}

bool LadspaDSP::updateControls() {
    // A glide lasts 20 ms, in steps of kGlidePiece frames.
    const float steps = std::max(1.0f, prepared_.rate / 50.0f / kGlidePiece);
    bool gliding = false;
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
        if (!isInputControl(p)) continue;
        float target = targets_[p].load(std::memory_order_relaxed);
        if (std::isnan(target)) target = range(p, prepared_.rate).defaultValue;
        if (target != glideTo_[p]) {
            glideTo_[p] = target;
            const LADSPA_PortRangeHintDescriptor h = descriptor_->PortRangeHints[p].HintDescriptor;
            // A switch or a count has no values in between.
            if (LADSPA_IS_HINT_TOGGLED(h) || LADSPA_IS_HINT_INTEGER(h)) values_[p] = target;
            glideStep_[p] = (target - values_[p]) / steps;
        }
        if (values_[p] == glideTo_[p]) continue;
        const float next = values_[p] + glideStep_[p];
        const bool reached = glideStep_[p] > 0 ? next >= glideTo_[p] : next <= glideTo_[p];
        values_[p] = reached ? glideTo_[p] : next;
        gliding = gliding || !reached;
    }
    return gliding;
}

void LadspaDSP::runPiece(unsigned char* pcm, size_t frames, uint32_t channels) {
    auto sample = [&](size_t frame, uint32_t channel) {
        int16_t s;
        std::memcpy(&s, pcm + (frame * channels + channel) * 2, 2);
        return s / 32768.0f;
    };
    auto store = [&](size_t frame, uint32_t channel, float v) {
        const int16_t s = toSample(v);
        std::memcpy(pcm + (frame * channels + channel) * 2, &s, 2);
    };
    if (audioIn_.size() == 1) {
        for (size_t c = 0; c < instances_.size(); ++c) {
            for (size_t i = 0; i < frames; ++i) in_[c][i] = sample(i, static_cast<uint32_t>(c));
            descriptor_->run(instances_[c], frames);
            for (size_t i = 0; i < frames; ++i) store(i, static_cast<uint32_t>(c), out_[c][i]);
        }
        return;
    }
    const uint32_t second = channels > 1 ? 1 : 0; // one channel feeds both inputs
    for (size_t i = 0; i < frames; ++i) {
        in_[0][i] = sample(i, 0);
        in_[1][i] = sample(i, second);
    }
    descriptor_->run(instances_[0], frames);
    for (size_t i = 0; i < frames; ++i) {
        if (second) {
            store(i, 0, out_[0][i]);
            store(i, 1, out_[1][i]);
        } else {
            store(i, 0, (out_[0][i] + out_[1][i]) * 0.5f);
        }
    }
}

size_t LadspaDSP::process(void* data, size_t length, size_t) {
    const PcmFormat format = chain().streamFormat();
    if (!(format == prepared_)) prepare(format);
    if (instances_.empty()) return length;
    auto* pcm = static_cast<unsigned char*>(data);
    const size_t frameBytes = 2 * size_t{format.channels};
    const size_t frames = length / frameBytes;
    bool gliding = updateControls();
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(gliding ? kGlidePiece : kPiece, frames - done);
        runPiece(pcm + done * frameBytes, n, format.channels);
        done += n;
        if (gliding) gliding = updateControls();
    }
    return length;
}

} // namespace Player
