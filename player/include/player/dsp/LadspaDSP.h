#pragma once
// A LADSPA effect with one or two audio inputs and as many outputs, as a chain stage. It processes
// the stream's real format: an effect with one input runs once per channel, a two-input effect
// takes the first two channels (a one-channel stream feeds both inputs and hears their mean).
// Samples are converted to float and back in fixed-size pieces. The effect is instantiated when it
// is enabled, and again by process() when the stream's format changes (the one time it allocates).
//
// Control ports start at their defaults; values set through setControl (the desktop's dialog) or
// read from Plugins/LADSPA/<label>/Port<n> are applied without a click: continuous values glide to
// the new value over 20 ms, integer and toggled ones switch at a block boundary.
//
// Threads: as DSPPlugin. controls, setControl and the settings come from the front end's thread
// (or whichever thread reads the store); process() from the playback thread. Each target value is
// an atomic; the instances belong to the playback thread while the entry is enabled, and to the
// enabling thread before it joins the chain.

#include <ladspa.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "player/DSPManager.h"
#include "player/dsp/DSPPlugin.h"

namespace Player {

class SharedLibrary;

// One input control port as a dialog shows it, bounds and default at a given sample rate.
struct LadspaControl {
    unsigned long port = 0;
    fennet::EString name;
    bool boundedBelow = false, boundedAbove = false;
    float lower = 0, upper = 0; // meaningful when bounded
    bool logarithmic = false, integer = false, toggled = false;
    float defaultValue = 0;
    float value = 0; // the value in force (the default until one is set)
};

class LadspaDSP final : public DSPPlugin {
public:
    // The effects of one library that fit the chain, in descriptor order; `path` is the full path
    // the library was loaded from. Empty when the file is no LADSPA library.
    static std::vector<std::unique_ptr<LadspaDSP>> load(DSPManager& chain, const std::string& path);
    // Leaves the chain, then releases the instances and the library.
    ~LadspaDSP() override;

    size_t process(void* data, size_t length, size_t capacity) override;
    // The core has no dialog of its own: Configure initialises and opens nothing (false).
    bool configure() override;

    const std::string& label() const { return label_; }
    // The input control ports, with bounds that depend on the sample rate worked out for `rate`.
    std::vector<LadspaControl> controls(uint32_t rate) const;
    // Sets an input control port's value (clamped to its bounds, rounded for an integer port);
    // false for a port that is no input control port or a value that is no number.
    bool setControl(unsigned long port, float value);
    // Back to the default; the setting is no longer written.
    void resetControl(unsigned long port);

    // Plugins/LADSPA/<label>/Port<n> of the ports with a value set.
    void readSettings(const fennet::EConfig& config) override;
    void writeSettings(fennet::EConfig& config) const override;

private:
    LadspaDSP(DSPManager& chain, std::shared_ptr<SharedLibrary> library, const LADSPA_Descriptor* descriptor,
              const std::string& path, std::vector<unsigned long> audioIn, std::vector<unsigned long> audioOut);
    void initialise() override {}
    // Fresh instances for the current format, so that an effect with memory (a delay, a reverb)
    // does not replay what it held when it was switched off, and playback need not make them.
    void beforeEnable() override { prepare(chain().streamFormat()); }
    bool isInputControl(unsigned long port) const;
    LadspaControl control(unsigned long port, uint32_t rate) const;
    // The same without the name: no allocation, for the playback thread.
    LadspaControl range(unsigned long port, uint32_t rate) const;
    fennet::EString settingKey(unsigned long port) const;

    // Playback thread.
    void prepare(const PcmFormat& format);
    void releaseInstances();
    // Moves gliding controls one step on; true while one still glides.
    bool updateControls();
    void runPiece(unsigned char* pcm, size_t frames, uint32_t channels);

    static constexpr size_t kPiece = 256; // frames converted at a time
    static constexpr size_t kGlidePiece = 32;  // frames per step while a control glides

    std::shared_ptr<SharedLibrary> library_;
    const LADSPA_Descriptor* const descriptor_;
    const std::string label_;
    const std::vector<unsigned long> audioIn_, audioOut_; // 1 or 2 each, as many outputs as inputs
    // Per port: the value set, NaN for the default. Written by the front end, read by playback.
    std::unique_ptr<std::atomic<float>[]> targets_;

    // Playback thread only.
    PcmFormat prepared_{0, 0};
    std::vector<LADSPA_Handle> instances_;
    std::vector<LADSPA_Data> values_;   // what the ports are connected to
    std::vector<LADSPA_Data> glideTo_;  // per port: the target a glide runs to
    std::vector<LADSPA_Data> glideStep_;
    std::array<std::array<LADSPA_Data, kPiece>, 8> in_{}, out_{};
};

} // namespace Player
