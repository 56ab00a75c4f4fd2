#pragma once
// Records what a player publishes, as readable lines ("state Playing", "Connecting http://a"),
// from whatever thread publishes, and lets a test wait for a line.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "player/PlayerTypes.h"

class EventLog : public Player::StateObserver, public Player::ActionObserver {
public:
    static std::string stateName(Player::State s) {
        static const char* names[] = {"Stopped", "Downloading", "Connecting", "Aborting", "Buffering", "Playing"};
        return s >= 0 && s <= 5 ? names[s] : "?";
    }
    static std::string actionName(int32_t a) {
        static const char* names[] = {"?", "Stopping", "Connecting", "Reconnecting", "RetrievingPlaylist",
                                      "Message", "AllFailed", "Initialized", "ShutDown"};
        return a >= 1 && a <= 8 ? names[a] : "?";
    }

    void onStateChanged(Player::State s) override { add("state " + stateName(s)); }
    void onAction(Player::ActionEvent e) override {
        const std::string text = e.text.toUtf8();
        add(actionName(e.action) + (text.empty() ? "" : " " + text));
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // Waits until `line` has been recorded `count` times (30 s at most).
    bool waitFor(const std::string& line, size_t count = 1) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            size_t n = 0;
            for (const auto& l : lines_) n += l == line;
            return n >= count;
        });
    }

private:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};
