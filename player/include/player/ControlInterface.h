#pragma once
#include <vector>

#include "fennet/EString.h"
#include "player/ActionView.h"
#include "player/StateView.h"

namespace Player {

// What front ends drive the player through. Which calls return at once and which do the work on
// the caller's thread is fixed by the implementation (the threaded proxy queues the slow ones).
class ControlInterface : public StateView, public ActionView {
public:
    ~ControlInterface() override = default;

    virtual void initialize() = 0;
    virtual void shutdown() = 0;
    virtual void playList(const std::vector<fennet::EString>& urls) = 0;
    virtual void playUrl(const fennet::EString& url) = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool next() = 0;
    virtual bool previous() = 0;
    virtual void abort() = 0;
    virtual bool isMuted() = 0;
    virtual void mute() = 0;
    virtual void unmute() = 0;
    virtual void setVolume(double volume) = 0;
    virtual double getVolume() = 0;
    virtual uint32_t getLevel() = 0;
    virtual double getPosition() = 0;
    virtual State getState() = 0;
    virtual std::vector<fennet::EString> getDevices() = 0;
};

} // namespace Player
