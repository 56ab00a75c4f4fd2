#pragma once
// The console front end: one line per player, metadata and recorder event, and the key commands
// (p s r c m + - q). Lines are written whole under one lock, so lines printed by different threads
// never mix; each is flushed at once.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "RavluneView.h"

class DSPManager;

class KeySource {
public:
    virtual ~KeySource() = default;
    // The next key; -1 when the input ended or the program was asked to quit. Blocks.
    virtual int readKey() = 0;
};

class ConsoleUI2 final : public RavluneView {
public:
    // Everything must outlive the object; lines go to `out`. Observes the player, the metadata
    // manager and the recorder from construction to destruction.
    ConsoleUI2(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder, DSPManager& dsp,
               std::FILE* out);
    ~ConsoleUI2() override;

    void printBanner();
    // An empty line, the seven key lines, an empty line.
    void printKeyHelp();
    // Acts on one key; false for q. Front end's thread.
    bool handleKey(int key);
    // Until q or the end of the keys, with a pause of 50 ms before each read.
    void runKeyLoop(KeySource& keys);

    void onStopped() override;
    void onAborting() override;
    void onBuffering() override;
    void onPlaying() override;
    void onStopping() override;
    void onConnecting(const fennet::EString& url) override;
    void onReconnecting() override;
    void onRetrievingPlaylist(const fennet::EString& url) override;
    void onMessage(const fennet::EString& text) override;
    void onAllFailed() override;
    void onStationTitle() override;
    void onTrackTitle() override;
    void onRecordingFailed() override;

private:
    void print(const std::string& line);
    // For lines that carry text from the network: its control characters are replaced.
    void print(const fennet::EString& line);
    void printVolume();

    DSPManager& dsp_;
    std::FILE* out_;
    std::mutex outLock_;
    std::atomic<bool> stalled_{false};
};
