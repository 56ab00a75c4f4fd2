#pragma once
// An audio adapter that plays what the test scripts: a result per URL, an optional slow connect
// that waits for release() or a cancel, a finite or live stream, and a stream end raised from a
// thread of the test's choosing (as the engine's own thread would).

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "player/AdapterInterface.h"

class ScriptedAdapter : public Player::AdapterInterface {
public:

    bool initResult = true;

    // Per URL (UTF-8): play results in order; the last one repeats. Unscripted URLs play.
    void script(const std::string& url, std::vector<int32_t> results) {
        std::lock_guard lock(mutex_);
        results_[url] = std::move(results);
    }
    // Every play blocks until release() or stop().
    void setSlowConnect(bool slow) {
        std::lock_guard lock(mutex_);
        slow_ = slow;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }
    void setFinite(bool finite) { finite_ = finite; }
    // The stream ends by itself: Stopped, published on the calling thread.
    void endStream() { setState(Player::Stopped); }

    int playCount() const { return playCount_; }
    int stopCount() const { return stopCount_; }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    bool init() override {
        log("init");
        if (initResult) notify(Player::Action::Initialized);
        return initResult;
    }
    void shutdown() override {
        log("shutdown");
        notify(Player::Action::ShutDown);
    }
    int32_t play(const fennet::EString& url) override {
        const std::string u = url.toUtf8();
        log("play " + u);
        ++playCount_;
        int32_t result = Player::PlayResult::Ok;
        {
            std::unique_lock lock(mutex_);
            cancel_ = false;
            released_ = false;
            if (auto it = results_.find(u); it != results_.end() && !it->second.empty()) {
                result = it->second.front();
                if (it->second.size() > 1) it->second.erase(it->second.begin());
            }
        }
        notify(Player::Action::Connecting, url);
        setState(Player::Connecting);
        {
            std::unique_lock lock(mutex_);
            if (slow_) wake_.wait(lock, [&] { return released_ || cancel_; });
            if (cancel_ && result == Player::PlayResult::Ok) result = Player::PlayResult::Cancelled;
        }
        setState(result == Player::PlayResult::Ok ? Player::Playing : Player::Stopped);
        return result;
    }
    void stop() override {
        log("stop");
        ++stopCount_;
        {
            std::lock_guard lock(mutex_);
            if (state() == Player::Connecting) {
                // Published before play() may go on, as the cancel is seen there.
                setState(Player::Aborting);
                cancel_ = true;
                wake_.notify_all();
                return;
            }
        }
        if (state() == Player::Playing || state() == Player::Buffering) {
            notify(Player::Action::Stopping);
            setState(Player::Stopped);
        }
    }
    fennet::EString errorText() override { return u"scripted failure"; }
    void setUserAgent(const fennet::EString& agent) override { log("agent " + agent.toUtf8()); }
    void setProxy(const fennet::EString& proxy) override { log("proxy " + proxy.toUtf8()); }
    void setNetBuffer(int32_t ms) override { log("buffer " + std::to_string(ms)); }
    void setVolume(double v) override { volume_ = v; }
    double volume() override { return volume_; }
    uint32_t level() override { return 0x00020001; }
    double progress() override { return finite_ ? 50.0 : -1.0; }
    bool isUnbounded() override { return !finite_; }
    std::vector<fennet::EString> deviceNames() override { return {u"Default", u"Second"}; }
    void setDevices(const fennet::EString& selection) override { log("devices " + selection.toUtf8()); }

    std::vector<Player::StreamParser*> parserList() const { return parsers(); }
    std::vector<Player::StreamDSP*> dspList() const { return dsps(); }

private:
    void log(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::vector<int32_t>> results_;
    std::vector<std::string> calls_;
    bool slow_ = false;
    bool released_ = false;
    bool cancel_ = false;
    std::atomic<bool> finite_{false};
    std::atomic<int> playCount_{0};
    std::atomic<int> stopCount_{0};
    std::atomic<double> volume_{1.0};
};
