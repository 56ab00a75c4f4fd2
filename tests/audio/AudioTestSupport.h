#pragma once
// Helpers shared by the audio tests: generated media, FFmpeg's own decode as the reference,
// waiting on conditions, and recorders for what the engine reports.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "meta/MetaObserver.h"
#include "player/PlayerTypes.h"
#include "player/StreamDSP.h"
#include "player/StreamParser.h"

namespace audiotest {

// A file made once per test process by the ffmpeg command in a private temporary folder, e.g.
// media("tone.mp3", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -b:a 128k"). Empty on failure.
std::string media(const std::string& name, const std::string& ffmpegArguments);
// A fresh folder of its own under the process's temporary folder.
std::string freshFolder(const std::string& name);
std::string readFile(const std::string& path);
// FFmpeg's decode of a file as 16-bit interleaved PCM at the given rate and channel count, read
// from a pipe as a network stream arrives (so without the end trimming a seekable file allows).
std::string ffmpegDecode(const std::string& path, int rate, int channels);

// Empty when the two byte strings are equal, else where and how they differ (short, for messages).
std::string firstDifference(const std::string& actual, const std::string& expected);

// Polls `condition` every 5 ms until it holds or timeoutMs pass.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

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
