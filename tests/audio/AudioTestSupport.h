#pragma once
// What the audio tests watch the engine with: one log of all it hands out, and a DSP stage that counts.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "meta/MetaObserver.h"
#include "player/PlayerTypes.h"
#include "player/StreamDSP.h"
#include "player/StreamParser.h"
#include "player/audio/StreamSource.h"

namespace audiotest {

// Stream options with our user agent and short time-outs (5 s), so that failures come quickly.
inline Player::StreamOptions quickOptions() {
    Player::StreamOptions options;
    options.userAgent = "Ravlune Radio v0.4.4";
    options.connectTimeoutMs = 5000;
    options.readTimeoutMs = 5000;
    return options;
}

// One log of everything the engine hands out, in the order it arrived.
class EventLog : public Player::StreamParser, public Player::StateObserver, public Player::ActionObserver,
                 public MetaObserver {
public:
    struct Entry {
        enum Kind { Decoded, Raw, State, Action, Meta } kind;
        int32_t code = 0;  // state, action or meta event
        std::string bytes; // data or action text (UTF-8)
    };

    void parseDecoded(const void* data, size_t length) override;
    void parseRaw(const void* data, size_t length) override;
    void onStateChanged(Player::State state) override;
    void onAction(Player::ActionEvent event) override;
    void metaChanged(int32_t event) override;

    std::vector<Entry> entries() const;
    std::string decoded() const; // all PCM, concatenated
    std::string raw() const;     // all raw bytes, concatenated
    std::vector<int32_t> states() const;
    std::vector<std::pair<int32_t, std::string>> actions() const;
    bool sawState(Player::State state) const;
    bool waitForState(Player::State state, int timeoutMs = 20000) const;

private:
    void add(Entry entry);
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Entry> entries_;
};

// A DSP stage that counts the bytes it sees and leaves them unchanged.
class CountingDsp : public Player::StreamDSP {
public:
    size_t process(void* data, size_t length, size_t capacity) override;
    size_t bytes() const;
    size_t calls() const;

private:
    mutable std::mutex lock_;
    size_t bytes_ = 0;
    size_t calls_ = 0;
};

} // namespace audiotest
