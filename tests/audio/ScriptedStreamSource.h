#pragma once
// A StreamSource whose whole life the test scripts: what open returns (or that it waits for a
// cancel), the format and tags, and the PCM, raw bytes, metadata changes and end it delivers.
// The adapter owns the source; the test keeps the shared Script, which outlives it.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/audio/StreamBuffer.h"
#include "player/audio/StreamSource.h"

namespace audiotest {

struct Script {
    // Set before play.
    int32_t openResult = 0;
    bool openWaitsForCancel = false; // open blocks until cancel() (a connect that hangs)
    Player::StreamFormat format{44100, 2, Player::CodecKind::Mp3};
    std::map<Player::TagKind, std::vector<std::string>> tags;
    int64_t length = -1;
    size_t prebuffer = 4;
    int bufferWaitMs = 20000; // how long play may wait for the pre-buffer

    // What the adapter did.
    std::string openedUrl;
    Player::StreamOptions openedOptions;
    bool cancelled = false;
    int sourcesMade = 0;
    bool openStarted = false;
    Player::StreamSourceListener* listener = nullptr; // of the source that opened

    // The stream's contents, in order, as the test pushes them.
    Player::StreamBuffer buffer;
    void pushPcm(const std::string& pcm) { buffer.pushPcm(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size()); }
    void pushRaw(const std::string& raw) { buffer.pushRaw(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()); }
    void pushMeta(Player::TagKind kind, std::vector<std::string> strings) { buffer.pushMeta({kind, std::move(strings)}); }
    // Ends the stream as a server would: the source's listener hears of it.
    void finish();

    std::mutex lock;
    std::condition_variable changed;
    bool waitForOpen(int timeoutMs);
};

class ScriptedStreamSource final : public Player::StreamSource, private Player::StreamBuffer::Consumer {
public:
    explicit ScriptedStreamSource(std::shared_ptr<Script> script);

    int32_t open(const std::string& url, const Player::StreamOptions& options, Player::StreamSourceListener* listener) override;
    void cancel() override;
    int32_t waitUntilBuffered() override;
    Player::StreamFormat format() const override { return script_->format; }
    std::optional<std::vector<std::string>> tags(Player::TagKind kind) const override;
    int64_t read(uint8_t* dst, size_t bytes) override { return script_->buffer.read(dst, bytes, *this); }
    bool isActive() const override { return script_->buffer.isActive(); }
    bool hasFinished() const override { return script_->buffer.isFinished(); }
    int64_t length() const override { return script_->length; }
    int64_t position() const override { return script_->buffer.rawDelivered(); }
    void drainCurrentTrack(const Player::StreamBuffer::PcmSink& pcm) override;

private:
    void onRaw(const uint8_t* data, size_t length) override;
    void onMeta(Player::MetaChange change) override;

    std::shared_ptr<Script> script_;
    Player::StreamSourceListener* listener_ = nullptr;
    mutable std::mutex tagLock_;
    std::map<Player::TagKind, std::vector<std::string>> tags_;
};

} // namespace audiotest
