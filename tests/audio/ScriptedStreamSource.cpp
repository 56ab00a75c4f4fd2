#include "ScriptedStreamSource.h"

#include <chrono>

namespace audiotest {

bool Script::waitForOpen(int timeoutMs) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return openStarted; });
}

void Script::finish() {
    buffer.finish();
    Player::StreamSourceListener* target = nullptr;
    {
        std::lock_guard guard(lock);
        target = cancelled ? nullptr : listener;
    }
    if (target) target->onStreamFinished();
}

ScriptedStreamSource::ScriptedStreamSource(std::shared_ptr<Script> script) : script_(std::move(script)) {
    std::lock_guard guard(script_->lock);
    ++script_->sourcesMade;
    tags_ = script_->tags;
}

int32_t ScriptedStreamSource::open(const std::string& url, const Player::StreamOptions& options,
                                   Player::StreamSourceListener* listener) {
    listener_ = listener;
    std::unique_lock guard(script_->lock);
    script_->openedUrl = url;
    script_->openedOptions = options;
    script_->openStarted = true;
    script_->listener = listener;
    script_->changed.notify_all();
    script_->buffer.configure(1 << 24, script_->prebuffer);
    if (script_->openWaitsForCancel) {
        script_->changed.wait_for(guard, std::chrono::seconds(30), [this] { return script_->cancelled; });
        return -1;
    }
    return script_->openResult;
}

void ScriptedStreamSource::cancel() {
    {
        std::lock_guard guard(script_->lock);
        script_->cancelled = true;
    }
    script_->changed.notify_all();
    script_->buffer.cancel();
}

int32_t ScriptedStreamSource::waitUntilBuffered() {
    switch (script_->buffer.waitUntilBuffered(script_->bufferWaitMs)) {
    case Player::StreamBuffer::Wait::Filled:
    case Player::StreamBuffer::Wait::Partly: return 0;
    case Player::StreamBuffer::Wait::Empty: return 40;
    case Player::StreamBuffer::Wait::Cancelled: break;
    }
    return -1;
}

std::optional<std::vector<std::string>> ScriptedStreamSource::tags(Player::TagKind kind) const {
    std::lock_guard guard(tagLock_);
    auto it = tags_.find(kind);
    if (it == tags_.end()) return std::nullopt;
    return it->second;
}

void ScriptedStreamSource::drainCurrentTrack(const Player::StreamBuffer::PcmSink& pcm) {
    cancel();
    script_->buffer.drainCurrentTrack(*this, pcm);
}

void ScriptedStreamSource::onRaw(const uint8_t* data, size_t length) { listener_->onRawData(data, length); }

void ScriptedStreamSource::onMeta(Player::MetaChange change) {
    {
        std::lock_guard guard(tagLock_);
        tags_[change.kind] = std::move(change.strings);
    }
    listener_->onMetadataChanged();
}

} // namespace audiotest
