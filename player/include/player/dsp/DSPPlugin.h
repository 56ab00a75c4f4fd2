#pragma once
// One entry of the plug-in list: an effect stage that the DSP chain runs after its built-in
// effects while the entry is enabled. Native Winamp-style plug-ins and LADSPA effects both are one.
//
// Threads: setEnabled, configure and ensureInitialised come from the front end's thread (or from
// whichever thread reads the settings); a lock makes them safe from several. process() runs on the
// playback thread, inside the chain's walk, and only while the entry is enabled.

#include <mutex>

#include "fennet/EConfig.h"
#include "fennet/EString.h"
#include "player/StreamDSP.h"

class DSPManager;

namespace Player {

class DSPPlugin : public StreamDSP {
public:
    // `id` is what Plugins/WinampDSP names the entry by; the chain must outlive the entry.
    DSPPlugin(DSPManager& chain, fennet::EString id, fennet::EString description);
    // A derived class calls setEnabled(false) in its own destructor, before it releases what
    // process() uses; removal from the chain waits for a walk that is using the entry.
    ~DSPPlugin() override;
    DSPPlugin(const DSPPlugin&) = delete;
    DSPPlugin& operator=(const DSPPlugin&) = delete;

    const fennet::EString& id() const { return id_; }
    const fennet::EString& description() const { return description_; }
    bool enabled() const;
    bool initialised() const;

    // Enabling initialises the entry once, then appends it to the chain; disabling takes it out.
    // Setting the current value does nothing.
    void setEnabled(bool on);
    // Initialises once; false when it was initialised before.
    bool ensureInitialised();
    // What the entry's "Configure" does in the core (see each kind); true when it started a
    // configuration.
    virtual bool configure() = 0;

    // The entry's own settings beside Plugins/WinampDSP, if it has any.
    virtual void readSettings(const fennet::EConfig& config) { (void)config; }
    virtual void writeSettings(fennet::EConfig& config) const { (void)config; }

protected:
    DSPManager& chain() const { return chain_; }

private:
    // Called at most once, with the entry's lock held, before the first process() or configure.
    virtual void initialise() = 0;
    // Called with the entry's lock held just before it joins the chain: no walk reaches it yet.
    virtual void beforeEnable() {}

    DSPManager& chain_;
    const fennet::EString id_;
    const fennet::EString description_;
    mutable std::mutex lock_;
    bool initialised_ = false;
    bool enabled_ = false;
};

} // namespace Player
