#include "AudioTestSupport.h"

namespace audiotest {

void EventLog::add(Entry entry) {
    {
        std::lock_guard guard(lock_);
        entries_.push_back(std::move(entry));
    }
    changed_.notify_all();
}

void EventLog::parseDecoded(const void* data, size_t length) {
    add({Entry::Decoded, 0, std::string(static_cast<const char*>(data), length)});
}

void EventLog::parseRaw(const void* data, size_t length) {
    add({Entry::Raw, 0, std::string(static_cast<const char*>(data), length)});
}

void EventLog::onStateChanged(Player::State state) { add({Entry::State, state, {}}); }

void EventLog::onAction(Player::ActionEvent event) { add({Entry::Action, event.action, event.text.toUtf8()}); }

void EventLog::metaChanged(int32_t event) { add({Entry::Meta, event, {}}); }

std::vector<EventLog::Entry> EventLog::entries() const {
    std::lock_guard guard(lock_);
    return entries_;
}

std::string EventLog::decoded() const {
    std::string all;
    for (const Entry& e : entries())
        if (e.kind == Entry::Decoded) all += e.bytes;
    return all;
}

std::string EventLog::raw() const {
    std::string all;
    for (const Entry& e : entries())
        if (e.kind == Entry::Raw) all += e.bytes;
    return all;
}

std::vector<int32_t> EventLog::states() const {
    std::vector<int32_t> states;
    for (const Entry& e : entries())
        if (e.kind == Entry::State) states.push_back(e.code);
    return states;
}

std::vector<std::pair<int32_t, std::string>> EventLog::actions() const {
    std::vector<std::pair<int32_t, std::string>> actions;
    for (const Entry& e : entries())
        if (e.kind == Entry::Action) actions.emplace_back(e.code, e.bytes);
    return actions;
}

bool EventLog::sawState(Player::State state) const {
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_)
        if (e.kind == Entry::State && e.code == state) return true;
    return false;
}

bool EventLog::waitForState(Player::State state, int timeoutMs) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Entry& e : entries_)
            if (e.kind == Entry::State && e.code == state) return true;
        return false;
    });
}

size_t CountingDsp::process(void*, size_t length, size_t) {
    std::lock_guard guard(lock_);
    bytes_ += length;
    ++calls_;
    return length;
}

size_t CountingDsp::bytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

size_t CountingDsp::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

} // namespace audiotest
