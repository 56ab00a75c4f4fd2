#include "ConsoleUI2.h"

#include <ctime>

#include "Banner.h"
#include "TerminalText.h"
#include "meta/MetaManager.h"
#include "player/DSPManager.h"
#include "recorder/RecorderManager.h"

ConsoleUI2::ConsoleUI2(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder,
                       DSPManager& dsp, std::FILE* out)
    : RavluneView(player, meta, recorder), dsp_(dsp), out_(out) {
    attach();
}

ConsoleUI2::~ConsoleUI2() { detach(); }

void ConsoleUI2::print(const std::string& line) {
    std::lock_guard lock(outLock_);
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void ConsoleUI2::print(const fennet::EString& line) { print(terminalSafe(line).toNarrow()); }

void ConsoleUI2::printBanner() {
    std::lock_guard lock(outLock_);
    std::fputs(bannerText().c_str(), out_);
    std::fflush(out_);
}

void ConsoleUI2::printKeyHelp() {
    print(std::string());
    for (const char* line : kKeyHelpLines) print(std::string(line));
    print(std::string());
}

void ConsoleUI2::printVolume() {
    // Truncated toward zero, not rounded: 0.2 + 0.2 + 0.2 shows 60, 0.9999 shows 99.
    print(std::to_string(static_cast<int>(player_.getVolume() * 100)) + "% volume");
}

bool ConsoleUI2::handleKey(int key) {
    switch (key) {
    case 'p': player_.play(); break;
    case 's': player_.stop(); break;
    case 'r':
        if (recorder_.canRecord()) recorder_.setRecording(!recorder_.isRecording());
        else print(std::string("Recorder not sane.."));
        break;
    case 'c': {
        const bool on = dsp_.compressor();
        print(std::string(on ? "Compressor disabled" : "Compressor enabled"));
        dsp_.setCompressor(!on);
        break;
    }
    case 'm':
        if (player_.isMuted()) {
            player_.unmute();
            print(std::string("Unmuted"));
        } else {
            player_.mute();
            print(std::string("Muted"));
        }
        break;
    case '+':
        if (const double v = player_.getVolume(); v < 1.0) {
            player_.setVolume(v + 0.2);
            printVolume();
        }
        break;
    case '-':
        if (const double v = player_.getVolume(); v > 0.2) {
            player_.setVolume(v - 0.2);
            printVolume();
        }
        break;
    case 'q': return false;
    default: break;
    }
    return true;
}

void ConsoleUI2::runKeyLoop(KeySource& keys) {
    // Waits for each key and takes typed-ahead ones at once: no pause between keys.
    for (;;) {
        const int key = keys.readKey();
        if (key < 0 || !handleKey(key)) return;
    }
}

void ConsoleUI2::onStopped() { print(std::string("Stopped")); }
void ConsoleUI2::onAborting() { print(std::string("Aborting..")); }

void ConsoleUI2::onBuffering() {
    stalled_ = true;
    print(std::string("Stalled.."));
}

void ConsoleUI2::onPlaying() {
    print(std::string(stalled_.exchange(false) ? "Resumed.." : "Playing.."));
}

void ConsoleUI2::onStopping() { print(std::string("Stopping..")); }
void ConsoleUI2::onConnecting(const fennet::EString& url) { print(u"Connecting to '" + url + u"'"); }
void ConsoleUI2::onReconnecting() { print(std::string("Reconnecting..")); }
void ConsoleUI2::onRetrievingPlaylist(const fennet::EString& url) { print(u"Retrieving playlist '" + url + u"'"); }
void ConsoleUI2::onMessage(const fennet::EString& text) { print(u"Error :: " + text); }
void ConsoleUI2::onAllFailed() { print(std::string("Complete failure, giving up..")); }
void ConsoleUI2::onStationTitle() { print(u"Station title: " + meta_.stationTitle()); }

void ConsoleUI2::onTrackTitle() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    print(fennet::EString::fromNarrow(clock) + u" :: " + meta_.trackTitle());
}

void ConsoleUI2::onRecordingFailed() {
    print(recorder_.lastFailure().report());
}
