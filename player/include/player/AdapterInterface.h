#pragma once
// The audio back end as the player manager sees it: opens a station's stream, plays it on the
// selected sound devices and feeds the raw bytes and the decoded PCM to the registered parsers and
// DSP stages. The one implementation is Player::AudioAdapter (player/audio/AudioAdapter.h).

#include <cstdint>
#include <vector>

#include "fennet/EObserverList.h"
#include "fennet/EString.h"
#include "player/ActionView.h"
#include "player/StateView.h"
#include "player/StreamDSP.h"
#include "player/StreamParser.h"

namespace Player {

// Results of AdapterInterface::play. The player manager treats Timeout, Failed and NotPlayable
// alike: the source failed, try the next one.
namespace PlayResult {
enum Value : int32_t {
    Ok = 0,          // the stream plays
    Cancelled = 1,   // the connect succeeded but stop() had arrived meanwhile; closed again
    Critical = 2,    // no usable sound device, a stream is already open, or a critical engine error
    Timeout = 3,     // connection time-out (engine code 40) or an unclassified error (-1)
    Failed = 4,      // empty or unrecognised URL, or an engine error of the failure class
    NotPlayable = 5, // the stream's format cannot be played
};
} // namespace PlayResult

// States published through the StateView: Stopped (no stream), Connecting (play is opening the
// URL), Aborting (stop arrived while connecting), Buffering (the main output ran dry), Playing.
// Actions published through the ActionView: Stopping (stop closes an open stream, empty text),
// Connecting (play begins, text = the URL), Initialized (init succeeded), ShutDown (shutdown
// finished); the last three with an empty text except Connecting.
//
// Threads: init, shutdown, play, stop and the set* configuration calls come from the player's
// worker thread. An end-of-stream Stopped is published on the adapter's own event thread; the
// player manager only queues its reconnect to the worker there, so play never runs inside that
// notification. volume, setVolume, level, progress, isUnbounded and deviceNames may be called from any thread and
// never block for long. stop() is also safe from any thread while play() is connecting: it then only
// flags the cancel. State observers run with the adapter's state lock held and must not wait for a
// thread that calls into the adapter.
class AdapterInterface : public StateView, public ActionView {
public:
    ~AdapterInterface() override = default;

    // Starts the audio engine. False when it cannot be used (errorText tells why).
    virtual bool init() = 0;
    // Stops playback and releases the engine; the last call before destruction.
    virtual void shutdown() = 0;
    // Blocks until the stream plays or fails (or stop() cancels the connect); a PlayResult value.
    virtual int32_t play(const fennet::EString& url) = 0;
    // Stops playback, fading out first when General/FadeOut is set; or cancels a connect under way.
    virtual void stop() = 0;
    // The last failure in words.
    virtual fennet::EString errorText() = 0;
    virtual void setUserAgent(const fennet::EString& agent) = 0;
    // "host:port", empty for a direct connection.
    virtual void setProxy(const fennet::EString& proxy) = 0;
    // Network buffer length in milliseconds; applies from the next play.
    virtual void setNetBuffer(int32_t milliseconds) = 0;
    // 0.0 to 1.0, applied to every playing output at once and remembered for the next stream.
    virtual void setVolume(double volume) = 0;
    virtual double volume() = 0;
    // Peak of the main output's last block: left channel in the low 16 bits, right in the high
    // 16 bits, each 0..32768; 0 when nothing plays.
    virtual uint32_t level() = 0;
    // Position as a percentage of the stream length, -1 when the stream has no known length.
    virtual double progress() = 0;
    // True when the stream is read without a known length (a live station).
    virtual bool isUnbounded() = 0;
    // Names of the sound devices; entry i is device number i + 1 unless a name was filtered out.
    virtual std::vector<fennet::EString> deviceNames() = 0;
    // Which devices to play on: device numbers separated by any of " (,)", e.g. "(1,3)".
    virtual void setDevices(const fennet::EString& selection) = 0;

    // Receivers of the stream data and the effect chain, never owned. Filled before playback and
    // not changed while a stream plays: each play takes a copy of both lists, so a change applies
    // from the next play. Any thread.
    void addParser(StreamParser* parser);
    void removeParser(StreamParser* parser);
    void clearParsers();
    void addDSP(StreamDSP* dsp);
    void removeDSP(StreamDSP* dsp);
    void clearDSPs();

protected:
    std::vector<StreamParser*> parsers() const;
    std::vector<StreamDSP*> dsps() const;

private:
    fennet::EObserverList<StreamParser> parsers_;
    fennet::EObserverList<StreamDSP> dsps_;
};

} // namespace Player
